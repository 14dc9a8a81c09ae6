/*
 * Shows the configured remotes in a list whose items carry only a remote's id, so a command
 * started from a row looks the remote up in the current configuration. A configuration change runs
 * refreshSubtitles, which rebuilds the rows at once from the cached subtitles, then reads the
 * parameters in the background and rebuilds with the result. The selection is kept as an id in
 * selection_ and so outlives these rebuilds. Deleting goes from requestDelete through
 * confirmDelete to AppState, with the remote's users asked for before the question and again after
 * it.
 */
#include "ui/rclone/RcloneSettingsTab.h"

#include "app/AppState.h"
#include "app/RcloneConfigImport.h"
#include "kit/ElidedLabel.h"
#include "kit/FilePickers.h"
#include "kit/MessageBox.h"
#include "kit/RowColours.h"
#include "kit/SymbolIcons.h"
#include "kit/Labels.h"
#include "kit/Theme.h"
#include "model/Texts.h"
#include "rclone/RcloneRemoteParameters.h"
#include "ui/rclone/RcloneImportSheet.h"
#include "ui/rclone/RcloneRemoteEditor.h"
#include "ui/rclone/RcloneUi.h"

#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ordel {

namespace {

// The button shows only an icon, so the label serves as its accessible name and its tooltip.
QPushButton* symbolButton(const QString& symbol, const QString& label) {
    auto* button = new QPushButton(symbolIcon(symbol), {});
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setIconSize(QSize(Theme::spacing(14), Theme::spacing(14)));
    return button;
}

// The row is made without a parent; rebuild hands it to the list through setItemWidget, which
// takes ownership.
QWidget* rowWidget(const RcloneRemote& remote, const QString& subtitle) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    // The padding of the lists beside this one: the job list's rows and the compare table's.
    line->setContentsMargins(Theme::spacing(8), Theme::spacing(4), Theme::spacing(8), Theme::spacing(4));
    line->setSpacing(Theme::spacing(6));
    QLabel* icon = rowSymbolLabel(remote.iconName(), Theme::spacing(18));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Theme::spacing(1));
    // A long name is cut in the middle at the row's end, as the subtitle is.
    auto* name = new ElidedLabel(remote.name);
    name->setObjectName(QStringLiteral("rclone.row.name"));
    auto* caption = new ElidedLabel(subtitle);
    caption->setObjectName(QStringLiteral("rclone.row.subtitle"));
    Theme::apply(caption, TextStyle::caption, Emphasis::secondary);
    texts->addWidget(name);
    texts->addWidget(caption);
    line->addWidget(icon);
    // The stretch gives the texts all the width the icon leaves, which is the width they are cut
    // to.
    line->addLayout(texts, 1);
    return row;
}

} // namespace

RcloneSettingsTab::RcloneSettingsTab(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("settings.rclone"));
    // Room for the list and for the sheets opened over the Settings window.
    setFixedHeight(Theme::spacing(580));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Theme::spacing(20), Theme::spacing(20), Theme::spacing(20), Theme::spacing(20));
    column->setSpacing(Theme::spacing(10));
    QLabel* intro = styledLabel(localized("rclone.settings.intro"), TextStyle::body, Emphasis::secondary);
    intro->setWordWrap(true);
    column->addWidget(intro);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("rclone.settings.list"));
    list_->setAlternatingRowColors(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter sees Delete and Backspace before the list handles them.
    list_->installEventFilter(this);
    followRowSelection(list_);
    // This layout lies on the viewport, so the empty text is centred over the row area; rebuild
    // shows it only while the list has no items.
    auto* overlay = new QVBoxLayout(list_->viewport());
    empty_ = styledLabel(localized("rclone.settings.empty"), TextStyle::body, Emphasis::secondary);
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    overlay->addWidget(empty_, 0, Qt::AlignCenter);
    column->addWidget(list_, 1);
    importNotice_ = styledLabel({}, TextStyle::body, Emphasis::secondary);
    importNotice_->setWordWrap(true);
    importNotice_->setObjectName(QStringLiteral("rclone.settings.importNotice"));
    importNotice_->hide();
    column->addWidget(importNotice_);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(Theme::spacing(8));
    auto* add = symbolButton(QStringLiteral("plus"), localized("rclone.settings.new"));
    add->setObjectName(QStringLiteral("rclone.settings.add"));
    remove_ = symbolButton(QStringLiteral("minus"), localized("action.delete"));
    remove_->setObjectName(QStringLiteral("rclone.settings.remove"));
    auto* import = new QPushButton(localized("rclone.settings.import"));
    import->setObjectName(QStringLiteral("rclone.settings.import"));
    edit_ = new QPushButton(localized("rclone.settings.edit"));
    edit_->setObjectName(QStringLiteral("rclone.settings.edit"));
    controls->addWidget(add);
    controls->addWidget(remove_);
    controls->addStretch(1);
    controls->addWidget(import);
    controls->addWidget(edit_);
    column->addLayout(controls);

    connect(add, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    connect(remove_, &QPushButton::clicked, this, [this] {
        if (const auto remote = selectedRemote())
            requestDelete(*remote);
    });
    connect(import, &QPushButton::clicked, this, &RcloneSettingsTab::chooseImportFile);
    connect(edit_, &QPushButton::clicked, this, [this] {
        if (const auto remote = selectedRemote())
            openEditor(remote);
    });
    // A row of -1, meaning no current row, finds no remote and leaves selection_ as it was. The
    // buttons follow selectedRemote, not the row, and rebuild has to set them the same way because
    // it blocks this signal.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (const auto remote = remoteOfRow(row))
            selection_ = remote->id;
        const bool selected = selectedRemote().has_value();
        remove_->setEnabled(selected);
        edit_->setEnabled(selected);
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (const auto remote = remoteOfRow(list_->row(item)))
            openEditor(remote);
    });
    connect(list_, &QWidget::customContextMenuRequested, this, &RcloneSettingsTab::showContextMenu);
    // A changed configuration can alter names and parameters alike, so both the rows and the
    // subtitle cache are renewed.
    connect(&state_, &AppState::configChanged, this, &RcloneSettingsTab::refreshSubtitles);
    rebuild();
    refreshSubtitles();
}

// Sorts a copy and leaves the configuration's own order alone. The sort is stable, so remotes
// whose names compare equal keep their configured order and do not swap places between rebuilds.
std::vector<RcloneRemote> RcloneSettingsTab::sortedRemotes() const {
    std::vector<RcloneRemote> remotes = state_.config().rcloneRemotes;
    std::stable_sort(remotes.begin(), remotes.end(),
                     [](const RcloneRemote& a, const RcloneRemote& b) { return standardNameLess(a.name, b.name); });
    return remotes;
}

// Looks the id up afresh each time, so a selection whose remote has left the configuration counts
// as none, although selection_ still holds the id.
std::optional<RcloneRemote> RcloneSettingsTab::selectedRemote() const {
    if (!selection_)
        return std::nullopt;
    for (const RcloneRemote& remote : state_.config().rcloneRemotes)
        if (remote.id == *selection_)
            return remote;
    return std::nullopt;
}

// Until the background read has filled the cache for this id, the subtitle is made from the type
// with no parameters.
QString RcloneSettingsTab::subtitle(const RcloneRemote& remote) const {
    return subtitles_.value(remote.id, remoteSubtitle(remote.type, {}));
}

std::optional<RcloneRemote> RcloneSettingsTab::remoteOfRow(int row) const {
    // The list gives null for a row outside its range, such as -1.
    QListWidgetItem* item = list_->item(row);
    if (!item)
        return std::nullopt;
    const QUuid id = item->data(Qt::UserRole).toUuid();
    for (const RcloneRemote& remote : state_.config().rcloneRemotes)
        if (remote.id == id)
            return remote;
    return std::nullopt;
}

// Replaces all the items, so pointers to items or row widgets must not be kept across a call. Only
// ids last.
void RcloneSettingsTab::rebuild() {
    // Clearing and refilling would otherwise emit currentRowChanged, whose handler writes
    // selection_ while the list is half built.
    const QSignalBlocker blocker(list_);
    list_->clear();
    for (const RcloneRemote& remote : sortedRemotes()) {
        auto* item = new QListWidgetItem(list_);
        item->setData(Qt::UserRole, remote.id);
        // The visible texts are in the row widget and the item has none of its own, so assistive
        // technologies get the name and subtitle from these roles.
        item->setData(Qt::AccessibleTextRole, remote.name);
        item->setData(Qt::AccessibleDescriptionRole, subtitle(remote));
        QWidget* row = rowWidget(remote, subtitle(remote));
        // As wide as the list, whatever the subtitle's length: the subtitle is cut to the row.
        item->setSizeHint(QSize(0, row->sizeHint().height()));
        list_->setItemWidget(item, row);
        // An empty selection_ equals no id, so without a selection no row is made current here.
        if (selection_ == remote.id)
            list_->setCurrentItem(item);
    }
    empty_->setVisible(list_->count() == 0);
    const bool selected = selectedRemote().has_value();
    remove_->setEnabled(selected);
    edit_->setEnabled(selected);
}

// The first rebuild shows added, renamed and deleted remotes without waiting for the parameters;
// the second, after the read, brings the new subtitles.
void RcloneSettingsTab::refreshSubtitles() {
    rebuild();
    // The worker gets its own copy of the remotes, so it does not touch state_, which the UI
    // thread may change meanwhile.
    const std::vector<RcloneRemote> remotes = state_.config().rcloneRemotes;
    subtitlesTask_.start(
        [remotes](std::stop_token) {
            QHash<QUuid, QString> subtitles;
            for (const RcloneRemote& remote : remotes) {
                RcloneParameters parameters;
                // Caught for each remote, so one failed read does not cost the others their
                // summaries.
                try {
                    parameters = loadRemoteParameters(remote);
                } catch (const std::exception&) {
                    // An unreadable item shows what the type alone says.
                }
                subtitles.insert(remote.id, remoteSubtitle(remote.type, parameters));
            }
            return subtitles;
        },
        [this](const Attempt<QHash<QUuid, QString>>& read) {
            // Without a result the subtitles read earlier stay in use.
            if (!std::holds_alternative<QHash<QUuid, QString>>(read))
                return;
            // The whole cache is replaced, which also drops the entries of deleted remotes.
            subtitles_ = std::get<QHash<QUuid, QString>>(read);
            rebuild();
        });
}

// No remote means the editor creates a new one. The notice about an earlier import is hidden, as
// it is when another import opens.
void RcloneSettingsTab::openEditor(const std::optional<RcloneRemote>& remote) {
    importNotice_->hide();
    (new RcloneRemoteEditor(this, state_, remote))->present();
}

void RcloneSettingsTab::chooseImportFile() {
    const QString folder = QDir::home().filePath(QStringLiteral(".config/rclone"));
    chooseFile(this, folder, [this](const QString& path) { openImport(path); });
}

// The notice is filled only when the sheet reports a cancelled import, with the number of remotes
// it gives.
void RcloneSettingsTab::openImport(const QString& path) {
    importNotice_->hide();
    auto* sheet = new RcloneImportSheet(this, state_, path);
    connect(sheet, &RcloneImportSheet::importCancelled, this, [this](int imported) {
        importNotice_->setText(localized("rclone.import.done %lld", {imported}));
        importNotice_->show();
    });
    sheet->present();
}

// The users arrive through a callback, so the remote is captured by value: a reference could
// dangle once the configuration changes.
void RcloneSettingsTab::requestDelete(const RcloneRemote& remote) {
    state_.rcloneRemoteUsers(remote.name, this, [this, remote](const QStringList& users) {
        if (!users.isEmpty())
            showInUse(remote, users);
        else
            confirmDelete(remote);
    });
}

void RcloneSettingsTab::showInUse(const RcloneRemote& remote, const QStringList& users) {
    Alert alert;
    alert.title = localized("rclone.inUse.title %@", {remote.name});
    // Users "A" and "B" are shown as "A, B".
    alert.message = localized("rclone.inUse.message %@", {users.join(QStringLiteral(", "))});
    alert.buttons = {{localized("action.close"), AlertButton::Role::cancel}};
    alert.defaultButton = 0;
    MessageBox::show(this, alert, [](int) {});
}

void RcloneSettingsTab::confirmDelete(const RcloneRemote& remote) {
    Alert alert;
    alert.title = localized("rclone.delete.title %@", {remote.name});
    alert.message = localized("rclone.delete.message");
    alert.buttons = {{localized("action.cancel"), AlertButton::Role::cancel},
                     {localized("action.delete"), AlertButton::Role::destructive}};
    // The answer is the index in alert.buttons: 0 is Cancel and 1 is Delete. Changing the order of
    // the buttons means changing this test.
    MessageBox::show(this, alert, [this, remote](int answer) {
        if (answer != 1)
            return;
        // A job may have started using the remote while the question was open.
        state_.rcloneRemoteUsers(remote.name, this, [this, remote](const QStringList& users) {
            if (!users.isEmpty())
                return showInUse(remote, users);
            state_.deleteRcloneRemote(remote, this);
        });
    });
}

// The menu acts on the row under the pointer, not on selection_; over empty space there is no item
// and no menu. The actions hold their own copy of the remote, so they do not depend on the item
// still existing.
void RcloneSettingsTab::showContextMenu(const QPoint& position) {
    QListWidgetItem* item = list_->itemAt(position);
    const auto remote = item ? remoteOfRow(list_->row(item)) : std::nullopt;
    if (!remote)
        return;
    QMenu menu(this);
    menu.addAction(localized("rclone.settings.edit"), this, [this, remote] { openEditor(remote); });
    menu.addSeparator();
    menu.addAction(localized("action.delete"), this, [this, remote] { requestDelete(*remote); });
    // The position is in the viewport's coordinates, so the viewport, not the list, maps it to the
    // screen.
    menu.exec(list_->viewport()->mapToGlobal(position));
}

bool RcloneSettingsTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
            if (const auto remote = selectedRemote())
                requestDelete(*remote);
            // The key is consumed even when nothing is selected, so the list never acts on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ordel
