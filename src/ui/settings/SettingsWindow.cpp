#include "ui/settings/SettingsWindow.h"

#include "app/AppState.h"
#include "kit/FormLayout.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/LogService.h"
#include "model/Texts.h"
#include "platform/FileManagerReveal.h"
#include "ui/rclone/RcloneSettingsTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ordel {

namespace {

QVBoxLayout* formLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    const int padding = Theme::spacing(16);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(Theme::spacing(8));
    return layout;
}

} // namespace

SettingsWindow::SettingsWindow(AppState& state, QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state), tabs_(new QTabWidget(this)) {
    setObjectName(QStringLiteral("settings.window"));
    setWindowTitle(localized(QStringLiteral("settings.window.title")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
    tabs_->addTab(buildGeneral(), symbolIcon(QStringLiteral("gearshape")), localized(QStringLiteral("settings.tab.general")));
    tabs_->addTab(new RcloneSettingsTab(state_), symbolIcon(QStringLiteral("cloud")),
                  localized(QStringLiteral("settings.tab.rclone")));
    tabs_->addTab(buildLog(), symbolIcon(QStringLiteral("doc.text")), localized(QStringLiteral("settings.log")));
    setFixedWidth(Theme::spacing(500));
    connect(&state_, &AppState::configChanged, this, &SettingsWindow::refresh);
    connect(&state_, &AppState::configReadinessChanged, this, &SettingsWindow::refresh);
    refresh();
}

void SettingsWindow::showShared(AppState& state) {
    static QPointer<SettingsWindow> window;
    if (!window)
        window = new SettingsWindow(state);
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget* SettingsWindow::settingSwitch(const QString& key, bool OrdelConfig::*field) {
    QWidget* row = switchRow(localized(key), state_.config().*field, [this, field](bool on) {
        change([field, on](OrdelConfig& config) { config.*field = on; });
    });
    row->setObjectName(key);
    return row;
}

QWidget* SettingsWindow::buildGeneral() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("settings.general"));
    QVBoxLayout* layout = formLayout(page);
    layout->addWidget(formSectionTitle(localized(QStringLiteral("settings.notifications"))));
    layout->addWidget(settingSwitch(QStringLiteral("settings.notify"), &OrdelConfig::notifyOnSyncEnd));
    auto* footer = new QLabel(localized(QStringLiteral("settings.notify.footer")));
    Theme::apply(footer, TextStyle::caption, Emphasis::secondary);
    footer->setWordWrap(true);
    layout->addWidget(footer);
    layout->addSpacing(Theme::spacing(8));
    layout->addWidget(formSectionTitle(localized(QStringLiteral("settings.sounds"))));
    layout->addWidget(settingSwitch(QStringLiteral("settings.sounds.completion"), &OrdelConfig::soundOnCompletion));
    layout->addWidget(settingSwitch(QStringLiteral("settings.sounds.error"), &OrdelConfig::soundOnError));
    layout->addSpacing(Theme::spacing(8));
    layout->addWidget(formSectionTitle(localized(QStringLiteral("settings.dock.section"))));
    layout->addWidget(settingSwitch(QStringLiteral("settings.dock"), &OrdelConfig::dockProgress));
    layout->addStretch();
    return page;
}

QWidget* SettingsWindow::buildLog() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("settings.logPage"));
    QVBoxLayout* layout = formLayout(page);
    level_ = new QComboBox;
    level_->setObjectName(QStringLiteral("settings.log.level"));
    // The level names are the log file's own words, never translated.
    for (LogLevel level : allLogLevels)
        level_->addItem(storedText(level).toUpper(), int(level));
    connect(level_, &QComboBox::activated, this, [this](int index) {
        const auto level = LogLevel(level_->itemData(index).toInt());
        change([level](OrdelConfig& config) { config.logLevel = level; });
    });
    layout->addWidget(labeledRow(localized(QStringLiteral("settings.log.level")), level_));
    auto* reveal = new QPushButton(localized(QStringLiteral("settings.log.reveal")));
    reveal->setObjectName(QStringLiteral("settings.log.reveal"));
    reveal->setAutoDefault(false);
    connect(reveal, &QPushButton::clicked, this, [] { revealInFileManager(LogService::shared().logFilePath()); });
    layout->addWidget(labeledRow(localized(QStringLiteral("settings.log.file")), reveal));
    layout->addStretch();
    return page;
}

void SettingsWindow::change(const std::function<void(OrdelConfig&)>& edit) {
    OrdelConfig changed = state_.config();
    edit(changed);
    // Setting a control to the value it shows (a change made elsewhere) saves nothing.
    if (changed == state_.config())
        return;
    state_.applySettings(changed);
}

void SettingsWindow::refresh() {
    const OrdelConfig& config = state_.config();
    const struct {
        const char* key;
        bool OrdelConfig::*field;
    } switches[] = {{"settings.notify", &OrdelConfig::notifyOnSyncEnd},
                    {"settings.sounds.completion", &OrdelConfig::soundOnCompletion},
                    {"settings.sounds.error", &OrdelConfig::soundOnError},
                    {"settings.dock", &OrdelConfig::dockProgress}};
    for (const auto& bound : switches) {
        auto* row = findChild<QWidget*>(QString::fromLatin1(bound.key));
        auto* toggle = row ? row->findChild<QCheckBox*>() : nullptr;
        if (!toggle)
            continue;
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(config.*bound.field);
        toggle->setEnabled(state_.canChangeConfig());
    }
    const QSignalBlocker quiet(level_);
    level_->setCurrentIndex(level_->findData(int(config.logLevel)));
    level_->setEnabled(state_.canChangeConfig());
}

} // namespace ordel
