#pragma once

#include "kit/AboutView.h"

#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace ordel {

/// One licence of the About view: a header that expands to the copyright line and the text.
class LicenseRow : public QWidget {
    Q_OBJECT

public:
    explicit LicenseRow(const License& license, QWidget* parent = nullptr);

    bool isExpanded() const { return expanded_; }
    void toggle();
    QUuid licenseId() const { return id_; }

signals:
    void linkActivated(const QUrl& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showProgress(qreal progress);

    QUuid id_;
    bool expanded_ = false;
    QWidget* header_ = nullptr;
    QLabel* chevron_ = nullptr;
    QWidget* details_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
};

} // namespace ordel
