/*
 * Lays out the application's main window and keeps it in step with the shared AppState. Commands
 * mostly change the state, and the state's signals come back here to choose the detail page, the
 * title, the banner and the enabled actions. selectedStoredJob is the common test behind these
 * choices, so page, title and actions agree on whether a job is selected. The constructor creates
 * the widgets first, then the actions, one of which attaches to the job list, then the menus,
 * which look the actions up by name; the first refresh comes last.
 */
#include "ui/main/MainWindow.h"

#include "app/AboutContent.h"
#include "app/AppState.h"
#include "app/DefaultJob.h"
#include "kit/AboutWindow.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/Theme.h"
#include "model/Texts.h"
#include "ui/compare/CompareWindowManager.h"
#include "ui/main/DashboardView.h"
#include "ui/main/JobSidebar.h"
#include "ui/main/MainAlerts.h"
#include "ui/editor/JobDetailView.h"
#include "ui/settings/SettingsWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace ordel {

MainWindow::MainWindow(AppState& state, QWidget* parent) : QMainWindow(parent), state_(state), actions_(this) {
    setObjectName(QStringLiteral("mainWindow"));
    alerts_ = new MainAlerts(state_, this);

    auto* central = new QWidget(this);
    auto* column = columnLayout(central, 0);
    // Its text is set by updateBanner: the load's or the last save's failure.
    banner_ = styledLabel(QString(), TextStyle::body, Emphasis::primary, central);
    banner_->setObjectName(QStringLiteral("main.configBanner"));
    banner_->setWordWrap(true);
    banner_->setContentsMargins(Theme::spacing(12), Theme::spacing(6), Theme::spacing(12), Theme::spacing(6));
    // A label does not paint its own background by default, so without this the orange Window
    // colour set below would not show.
    banner_->setAutoFillBackground(true);
    QPalette warning = banner_->palette();
    warning.setColor(QPalette::Window, Theme::withOpacity(Theme::color(SystemColor::orange), 0.25));
    banner_->setPalette(warning);
    column->addWidget(banner_);

    auto* split = new QSplitter(Qt::Horizontal, central);
    split->setObjectName(QStringLiteral("main.split"));
    split->setChildrenCollapsible(false);
    sidebar_ = new JobSidebar(state_, split);
    sidebar_->setMinimumWidth(Theme::spacing(200));
    sidebar_->setMaximumWidth(Theme::spacing(360));
    details_ = new QStackedWidget(split);
    dashboard_ = new DashboardView(state_, details_);
    details_->addWidget(dashboard_);
    // A selected job shows its editor, built afresh for each job (see showJobEditor).
    jobPage_ = new QWidget(details_);
    jobPage_->setObjectName(QStringLiteral("main.jobPage"));
    columnLayout(jobPage_);
    details_->addWidget(jobPage_);
    split->addWidget(sidebar_);
    split->addWidget(details_);
    // Extra width goes to the detail column when the window grows. The starting sizes below add up
    // to the opening width: 240 + 710 = 950.
    split->setStretchFactor(1, 1);
    split->setSizes({Theme::spacing(240), Theme::spacing(710)});
    split->setMinimumSize(Theme::spacing(820), Theme::spacing(560));
    column->addWidget(split, 1);
    setCentralWidget(central);
    resize(Theme::spacing(950), Theme::spacing(600));

    buildActions();
    buildMenus();
    connect(sidebar_, &JobSidebar::deleteRequested, alerts_, &MainAlerts::confirmDelete);
    connect(&state_, &AppState::selectedJobIdChanged, this, &MainWindow::showSelection);
    connect(&state_, &AppState::configChanged, this, [this] {
        // The detail column is chosen again only when the selected job appears or goes away.
        const bool showsJob = details_->currentWidget() == jobPage_;
        // Two cases switch the page: the shown job was removed, or an id selected earlier now has
        // its job in the configuration. Otherwise the open editor is left alone and just the title
        // may change, for example after a rename.
        if (showsJob != selectedStoredJob().has_value())
            showSelection();
        else
            updateTitle();
        updateActions();
    });
    connect(&state_, &AppState::configReadinessChanged, this, &MainWindow::updateActions);
    connect(&state_, &AppState::configLoadErrorChanged, this, &MainWindow::updateBanner);
    connect(&state_, &AppState::configSaveErrorChanged, this, &MainWindow::updateBanner);
    connect(dashboard_, &DashboardView::titleChanged, this, &MainWindow::updateTitle);
    // A null `now` means the application has lost the focus, for example to another program; the
    // flag then keeps its last value.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Opening a menu moves the focus to it; the list keeps its claim on the Delete item.
        if (!now || qobject_cast<QMenu*>(now) || qobject_cast<QMenuBar*>(now))
            return;
        listHasFocus_ = now == sidebar_->list();
        updateActions();
    });
    connect(&state_, &AppState::mainWindowRequested, this, &MainWindow::raiseWindow);
    // The signals connected above report later changes only, so the state as it is now has to be
    // shown once by hand.
    showSelection();
    updateBanner();
}

// Must run after the sidebar exists, because the Delete action is added to its list. The job
// handlers look the selection up when they are triggered, not when they are built, so they act on
// the job selected at that moment and do nothing if there is none.
void MainWindow::buildActions() {
    QAction* newJob = actions_.add(QStringLiteral("job.new"), localized("job.list.new"), QKeySequence::New,
                                   [this] { state_.addJob(makeDefaultJob()); });
    newJob->setShortcutContext(Qt::ApplicationShortcut);
    actions_.add(QStringLiteral("job.compare"), localized("action.compare"), QKeySequence(Qt::CTRL | Qt::Key_R), [this] {
        if (const std::optional<QUuid> jobId = selectedStoredJob())
            CompareWindowManager::shared().showCompareWindow(state_, *jobId);
    });
    actions_.add(QStringLiteral("job.duplicate"), localized("action.duplicate"), QKeySequence(Qt::CTRL | Qt::Key_D), [this] {
        if (const std::optional<QUuid> jobId = selectedStoredJob())
            state_.addJob(state_.job(*jobId)->duplicated());
    });
    // The Delete key deletes only while the job list has the focus.
    QAction* remove = actions_.add(QStringLiteral("edit.delete"), localized("action.delete"), QKeySequence::Delete, [this] {
        if (listHasFocus_)
            sidebar_->deleteSelectedJob();
    });
    remove->setShortcutContext(Qt::WidgetShortcut);
    // A widget shortcut fires for the focused widget that holds the action, so the list itself
    // must own it. Without this line the key would do nothing in the list, and with a wider
    // context it would be taken from text fields, where it erases characters.
    sidebar_->list()->addAction(remove);
    actions_.add(QStringLiteral("app.about"), localized("about.title"),
                 [] { AboutWindow::showWindow(aboutContent()); });
    actions_.add(QStringLiteral("app.settings"), localized("menu.settings"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
                 [this] { SettingsWindow::showShared(state_); })
        ->setShortcutContext(Qt::ApplicationShortcut);
    actions_.add(QStringLiteral("app.quit"), localized("menu.quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { emit quitRequested(); })
        ->setShortcutContext(Qt::ApplicationShortcut);
    updateActions();
}

// Needs buildActions to have run. The menus hold the registered actions themselves, so enabling or
// disabling one in updateActions also changes its menu item.
void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(localized("menu.file"));
    file->addAction(actions_.action(QStringLiteral("job.new")));
    file->addSeparator();
    file->addAction(actions_.action(QStringLiteral("app.settings")));
    file->addSeparator();
    file->addAction(actions_.action(QStringLiteral("app.quit")));
    QMenu* edit = menuBar()->addMenu(localized("menu.edit"));
    edit->setObjectName(QStringLiteral("menu.edit"));
    edit->addAction(actions_.action(QStringLiteral("edit.delete")));
    QMenu* job = menuBar()->addMenu(localized("menu.job"));
    job->addAction(actions_.action(QStringLiteral("job.compare")));
    job->addAction(actions_.action(QStringLiteral("job.duplicate")));
    QMenu* help = menuBar()->addMenu(localized("menu.help"));
    help->addAction(actions_.action(QStringLiteral("app.about")));
}

// The selected id may name a job the configuration does not hold; that counts as no selection.
// Callers dereference state_.job(*id) without another check and rely on this one.
std::optional<QUuid> MainWindow::selectedStoredJob() const {
    const std::optional<QUuid> selected = state_.selectedJobId();
    if (selected && state_.job(*selected))
        return selected;
    return std::nullopt;
}

// Commands that change the configuration also wait until it is settled; Compare needs just a
// stored job. With a job selected and the configuration unsettled, Compare is enabled while New,
// Duplicate and Delete are not. Call this whenever the selection, the configuration, its readiness
// or the list's focus changes.
void MainWindow::updateActions() {
    const bool hasJob = selectedStoredJob().has_value();
    const bool settled = state_.isConfigSettled();
    actions_.setEnabled(QStringLiteral("job.new"), settled);
    actions_.setEnabled(QStringLiteral("job.compare"), hasJob);
    actions_.setEnabled(QStringLiteral("job.duplicate"), hasJob && settled);
    actions_.setEnabled(QStringLiteral("edit.delete"), hasJob && settled && listHasFocus_);
    actions_.setEnabled(QStringLiteral("app.settings"), true);
}

QWidget* MainWindow::detail() const { return details_->currentWidget(); }

// Going from job A to job B deletes A's editor and builds one for B; selecting A again keeps the
// existing widget with whatever it holds. With no stored job the editor is deleted and none is
// built.
void MainWindow::showJobEditor() {
    const std::optional<QUuid> jobId = selectedStoredJob();
    if (editor_ && (!jobId || editor_->jobId() != *jobId)) {
        delete editor_;
        // The test below and jobEditor() both read this pointer, so it must not outlive the
        // widget.
        editor_ = nullptr;
    }
    if (!jobId || editor_)
        return;
    editor_ = new JobDetailView(state_, *state_.job(*jobId), jobPage_);
    jobPage_->layout()->addWidget(editor_);
    connect(editor_, &JobDetailView::titleChanged, this, &MainWindow::updateTitle);
}

// The editor is settled before the page is switched and the title set: the job page would
// otherwise appear empty or with the previous job, and updateTitle asks the editor for its title.
void MainWindow::showSelection() {
    showJobEditor();
    details_->setCurrentWidget(selectedStoredJob() ? jobPage_ : static_cast<QWidget*>(dashboard_));
    updateTitle();
    updateActions();
}

// Also called when the dashboard's title changes, but a selected job takes precedence, so that
// change shows once the dashboard is back.
void MainWindow::updateTitle() {
    if (const std::optional<QUuid> jobId = selectedStoredJob()) {
        const QString name = editor_ ? editor_->title() : state_.job(*jobId)->displayName();
        setWindowTitle(name);
    } else {
        setWindowTitle(dashboard_->title() + QStringLiteral(" — ") + dashboard_->subtitle());
    }
}

// A load error wins when both errors are present. With neither, the old text stays in the label,
// which is hidden.
void MainWindow::updateBanner() {
    // Shown as long as saving is blocked, also after the alert was closed, and while the file
    // lags behind a change because its save failed.
    if (state_.configLoadError())
        banner_->setText(localized("config.unreadable.banner"));
    else if (const std::optional<QString>& reason = state_.configSaveError())
        banner_->setText(localized("config.saveFailed.banner %@", {asSentence(*reason)}));
    banner_->setVisible(state_.configLoadError() || state_.configSaveError());
}

// Showing comes first because raise and activateWindow do not bring back a hidden or minimized
// window. If the window had been hidden by the program, this also passes through showEvent and
// reloads the configuration.
void MainWindow::raiseWindow() {
    showNormal();
    raise();
    activateWindow();
}

// The close is refused here and turned into a request, so the window stays open while questions
// are asked and remains if the quit is called off.
void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    emit quitRequested();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!loadedOnce_ || closedSinceLoad_) {
        // Both flags are set before loading, so another show event arriving during the load does
        // not start a second one.
        loadedOnce_ = true;
        closedSinceLoad_ = false;
        state_.loadConfig();
    }
}

// Spontaneous events come from the window system, as when the window is minimized, and do not
// count as closing. A hide() by the program does, so the next showing loads again.
void MainWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    if (!isMinimized() && !event->spontaneous())
        closedSinceLoad_ = true;
}

} // namespace ordel
