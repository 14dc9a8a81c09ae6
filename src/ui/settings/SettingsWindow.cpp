/*
 * Builds the Settings window as tabs over the application state and sizes it to the tab shown. A
 * control hands its edit to change(), which applies it to a copy of the settings and passes that
 * to the state. Signals of the state lead to refresh(), which writes the stored values back into
 * the controls with their signals blocked, so that this does not start another edit. The pages
 * must be built before the first refresh(), as they fill `switches_` and `level_`.
 */
#include "ui/settings/SettingsWindow.h"

#include "app/AppState.h"
#include "kit/FormLayout.h"
#include "kit/Layouts.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/LogService.h"
#include "model/Texts.h"
#include "platform/FileManagerReveal.h"
#include "ui/rclone/RcloneSettingsTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ordel {

namespace {

/// A tab's form: sections stacked from the top inside the tab's margin.
Form* tabForm(const char* name) {
    auto* form = new Form;
    form->setObjectName(QString::fromLatin1(name));
    const int margin = Theme::spacing(20);
    form->items()->setContentsMargins(margin, margin, margin, margin);
    form->items()->addStretch(1);
    return form;
}

} // namespace

SettingsWindow::SettingsWindow(AppState& state, QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state), tabs_(new QTabWidget(this)) {
    setObjectName(QStringLiteral("settings.window"));
    setWindowTitle(localized("settings.window.title"));
    auto* layout = columnLayout(this);
    layout->addWidget(tabs_);
    // Pages on the window colour, as the job editor's: a framed tab pane has a lighter fill.
    tabs_->setDocumentMode(true);
    tabs_->addTab(buildGeneral(), symbolIcon(QStringLiteral("gearshape")), localized("settings.tab.general"));
    tabs_->addTab(new RcloneSettingsTab(state_), symbolIcon(QStringLiteral("cloud")),
                  localized("settings.tab.rclone"));
    tabs_->addTab(buildLog(), symbolIcon(QStringLiteral("doc.text")), localized("settings.log"));
    setFixedWidth(Theme::spacing(500));
    // Adding the first tab made it current before this connection existed, so the first fit is
    // called by hand below.
    connect(tabs_, &QTabWidget::currentChanged, this, &SettingsWindow::fitShownTab);
    fitShownTab(tabs_->currentIndex());
    connect(&state_, &AppState::configChanged, this, &SettingsWindow::refresh);
    connect(&state_, &AppState::configReadinessChanged, this, &SettingsWindow::refresh);
    refresh();
}

// `shown` has to be the index of an existing tab, as its page is used directly.
void SettingsWindow::fitShownTab(int shown) {
    // A tab widget asks for the room of its tallest tab; the window is as tall as the one shown.
    int tallest = 0;
    for (int i = 0; i < tabs_->count(); ++i)
        tallest = std::max(tallest, tabs_->widget(i)->sizeHint().height());
    const QWidget* page = tabs_->widget(shown);
    // The size hint alone ignores limits set on the page, so it is brought within the page's
    // minimum and maximum height.
    const int pageHeight = std::clamp(page->sizeHint().height(), page->minimumHeight(), page->maximumHeight());
    // The tab widget's height less its tallest page is what the tab bar and frame need. With a
    // hint of 460, a tallest page of 400 and a shown page of 250, the window becomes 460 - 400 +
    // 250 = 310 high.
    setFixedHeight(tabs_->sizeHint().height() - tallest + pageHeight);
}

void SettingsWindow::showShared(AppState& state) {
    // The pointer turns null if the window is destroyed, and the next call then makes a new one.
    // While the window exists, `state` is not looked at: the window keeps the state it was made
    // with.
    static QPointer<SettingsWindow> window;
    if (!window)
        window = new SettingsWindow(state);
    window->show();
    // show() does nothing for a window already open, which may lie behind others, so it is also
    // raised and activated.
    window->raise();
    window->activateWindow();
}

// `key` serves both as the key of the label's text and as the object name of the row. The member
// pointer lets one function serve any bool of AppSettings, for reading here and in refresh() as
// well as for writing.
void SettingsWindow::addSwitch(FormSection* section, const QString& key, bool AppSettings::*field) {
    const QString label = localized(key);
    QCheckBox* toggle = makeSwitch(label, state_.config().settings.*field, [this, field](bool on) {
        change([field, on](AppSettings& settings) { settings.*field = on; });
    });
    section->addField(label, toggle, {.placement = FieldPlacement::farEnd}).row->setObjectName(key);
    // refresh() reaches only the switches listed here; one left out would not follow the
    // configuration.
    switches_.push_back({toggle, field});
}

QWidget* SettingsWindow::buildGeneral() {
    Form* page = tabForm("settings.general");
    FormSection* notifications =
        page->addSection(localized("settings.notifications"), localized("settings.notify.footer"));
    addSwitch(notifications, QStringLiteral("settings.notify"), &AppSettings::notifyOnSyncEnd);
    FormSection* sounds = page->addSection(localized("settings.sounds"));
    addSwitch(sounds, QStringLiteral("settings.sounds.completion"), &AppSettings::soundOnCompletion);
    addSwitch(sounds, QStringLiteral("settings.sounds.error"), &AppSettings::soundOnError);
    FormSection* launcher = page->addSection(localized("settings.dock.section"));
    addSwitch(launcher, QStringLiteral("settings.dock"), &AppSettings::dockProgress);
    return page;
}

QWidget* SettingsWindow::buildLog() {
    Form* page = tabForm("settings.logPage");
    level_ = new QComboBox;
    level_->setObjectName(QStringLiteral("settings.log.level"));
    // The level names are the log file's own words, never translated.
    for (LogLevel level : allLogLevels)
        level_->addItem(storedText(level).toUpper(), int(level));
    // activated() is sent for a choice by the user and not for setCurrentIndex(), so showing a
    // stored level writes nothing.
    connect(level_, &QComboBox::activated, this, [this](int index) {
        // The level is read from the item's data, not from its position, so the order of the list
        // carries no meaning.
        const auto level = LogLevel(level_->itemData(index).toInt());
        change([level](AppSettings& settings) { settings.logLevel = level; });
    });
    auto* reveal = new QPushButton(localized("settings.log.reveal"));
    reveal->setObjectName(QStringLiteral("settings.log.reveal"));
    reveal->setAutoDefault(false);
    connect(reveal, &QPushButton::clicked, this, [] { revealInFileManager(LogService::shared().logFilePath()); });
    FormSection* log = page->addSection();
    log->addField(localized("settings.log.level"), level_, {.placement = FieldPlacement::farEnd});
    log->addField(localized("settings.log.file"), reveal, {.placement = FieldPlacement::farEnd});
    return page;
}

// The edit works on a copy, so the state sees one complete set of settings however many fields the
// edit touches.
void SettingsWindow::change(const std::function<void(AppSettings&)>& edit) {
    AppSettings changed = state_.config().settings;
    edit(changed);
    // Setting a control to the value it shows (a change made elsewhere) saves nothing.
    if (changed == state_.config().settings)
        return;
    state_.applySettings(changed);
}

void SettingsWindow::refresh() {
    const AppSettings& settings = state_.config().settings;
    for (const auto& [toggle, field] : switches_) {
        // setChecked() would otherwise report a toggle and lead back through the switch's handler
        // into change().
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(settings.*field);
        // The controls are locked while the state takes no changes, for example before the
        // configuration has loaded.
        toggle->setEnabled(state_.canChangeConfig());
    }
    const QSignalBlocker quiet(level_);
    // The level is looked up by its stored number. findData() gives -1 for a number not in the
    // list, which leaves the box without a selection.
    level_->setCurrentIndex(level_->findData(int(settings.logLevel)));
    level_->setEnabled(state_.canChangeConfig());
}

} // namespace ordel
