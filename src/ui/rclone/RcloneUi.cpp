#include "ui/rclone/RcloneUi.h"

#include "kit/Theme.h"
#include "model/OrdelConfig.h"
#include "model/Texts.h"

#include <QGridLayout>

namespace ordel {

QString uiText(const char* key) {
    return localized(QString::fromLatin1(key));
}

QLabel* secondaryText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    Theme::apply(label, TextStyle::body, Emphasis::secondary);
    return label;
}

QGridLayout* fieldGrid() {
    auto* grid = new QGridLayout;
    grid->setContentsMargins(Theme::spacing(10), Theme::spacing(8), Theme::spacing(10), Theme::spacing(8));
    grid->setHorizontalSpacing(Theme::spacing(12));
    grid->setVerticalSpacing(Theme::spacing(10));
    grid->setColumnStretch(1, 1);
    return grid;
}

void addGridRow(QGridLayout* grid, const QString& label, QWidget* control) {
    const int row = grid->rowCount();
    auto* title = new QLabel(label);
    title->setBuddy(control); // names the control for assistive technologies
    grid->addWidget(title, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(control, row, 1);
}

QString remoteSubtitle(const QString& type, const QMap<QString, QString>& parameters) {
    const QString display = RcloneRemote::typeDisplayName(type);
    const QString summary = RcloneRemote::summary(type, parameters);
    return summary.isEmpty() ? display : display + QStringLiteral(" · ") + summary;
}

} // namespace ordel
