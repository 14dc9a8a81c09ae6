#pragma once

#include "sync/OrchestratorState.h"

#include <QWidget>

class QGridLayout;
class QLabel;

namespace ordel {

class ElidedLabel;

/// How far the listing of both sides has come while a comparison runs: the pair being scanned
/// (from two pairs on), its two sides, the files and folders each has yielded so far, and the
/// items over all pairs so far.
class ScanCountsView : public QWidget {
    Q_OBJECT
public:
    explicit ScanCountsView(QWidget* parent = nullptr);
    void setInfo(const ScanInfo& info);

private:
    QLabel* position_;
    ElidedLabel* labels_;
    QLabel* counts_[2][2];
    QLabel* totals_;
};

} // namespace ordel
