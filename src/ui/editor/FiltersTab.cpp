/*
 * Edits the filter lists of a job and of its folder pairs: a list of scopes on the left, the
 * chosen scope's lists on the right. Edits copy the job, change the copy and hand it to
 * JobEditState::setJob; jobChanged then runs refresh, which brings the widgets in line with the
 * job. refresh works in a fixed order: the scope rows, then a new detail if the scope or its shape
 * changed, then the texts and patterns. Widget pointers the current detail lacks are null, and the
 * methods test for that.
 */
#include "ui/editor/FiltersTab.h"

#include "app/CompareSummary.h"
#include "app/JobEditRules.h"
#include "app/JobEditState.h"
#include "kit/Divider.h"
#include "kit/ElidedLabel.h"
#include "kit/FilterEditor.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/MessageBox.h"
#include "kit/RowColours.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"
#include "providers/MountOrigins.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ordel {

namespace {

/// What a scope row's widget was built from, so an unchanged row keeps its widget.
constexpr int kShownRole = Qt::UserRole + 1;

// The key of a note with a count takes a number, so it needs the counting lookup; the others are
// plain texts.
QString noteText(const FilterNote& note) {
    return note.count ? localizedCount(note.key, *note.count) : localized(note.key);
}

/// The short locations of a pair's two sides, source first.
QStringList pairLocations(const FolderPair& pair) {
    const PairLabel label = pairLabel(pair);
    return {label.source, label.target};
}

/// "source → target", each side cut in the middle on its own, so the arrow stays in sight.
void showLocations(ElidedLabel* label, const QStringList& locations) {
    label->setFullText(locations.value(0), kPairJoiner, locations.value(1));
}

/// Keyboard focus that was in a detail replaced goes to the new one's first control, not to
/// whatever comes next in the window.
void focusFirstControl(QWidget* detail) {
    // Takes the first descendant whose policy includes Tab, which passes over labels and plain
    // containers.
    for (QWidget* child : detail->findChildren<QWidget*>())
        if (child->focusPolicy() & Qt::TabFocus) {
            child->setFocus(Qt::TabFocusReason);
            return;
        }
}

/// One row of the scope list: title, a pair's locations, and the pattern count when there is one.
QWidget* scopeRow(const QString& title, const QStringList& locations, int count) {
    // Made without a parent; the list takes ownership when showScopeRow hands the row to
    // setItemWidget.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(Theme::spacing(6), Theme::spacing(2), Theme::spacing(6), Theme::spacing(2));
    auto* names = new QVBoxLayout;
    names->setSpacing(Theme::spacing(1));
    auto* first = styledLabel(title, TextStyle::body);
    first->setObjectName(QStringLiteral("filters.scopeTitle"));
    names->addWidget(first);
    if (!locations.isEmpty()) {
        auto* second = new ElidedLabel;
        showLocations(second, locations);
        second->setObjectName(QStringLiteral("filters.scopeLocations"));
        Theme::apply(second, TextStyle::caption, Emphasis::secondary);
        names->addWidget(second);
    }
    layout->addLayout(names, 1);
    if (count > 0) {
        auto* number = styledLabel(localized("%lld", {count}), TextStyle::caption, Emphasis::secondary);
        number->setObjectName(QStringLiteral("filters.scopeCount"));
        layout->addWidget(number);
    }
    return row;
}

} // namespace

// Builds the fixed frame, the list and an empty detail; the closing refresh fills both, since
// builtFor_ is still unset and so differs from what is wanted.
FiltersTab::FiltersTab(JobEditState& edit, QWidget* parent) : QWidget(parent), edit_(edit) {
    auto* row = rowLayout(this, 0);
    scopes_ = new QListWidget(this);
    scopes_->setObjectName(QStringLiteral("filters.scopes"));
    scopes_->setFixedWidth(Theme::spacing(260));
    scopes_->setFrameShape(QFrame::NoFrame);
    followRowSelection(scopes_);
    row->addWidget(scopes_);
    row->addWidget(new SeparatorLine(Qt::Vertical, this));
    detail_ = new QWidget(this);
    detail_->setObjectName(QStringLiteral("filters.detail"));
    auto* padding = new QVBoxLayout(detail_);
    const int margin = Theme::spacing(20);
    padding->setContentsMargins(margin, margin, margin, margin);
    row->addWidget(detail_, 1);

    connect(scopes_, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> chosen = scopes_->selectedItems();
        // Clearing the selection falls back to the job.
        if (chosen.isEmpty()) {
            setScope(std::nullopt);
            return;
        }
        // The job's row carries an invalid QVariant as its id, which maps to no pair. The heading
        // row has no flags and cannot be selected.
        const QVariant id = chosen.constFirst()->data(Qt::UserRole);
        setScope(id.isValid() ? std::optional<QUuid>(id.toUuid()) : std::nullopt);
    });
    connect(&edit_, &JobEditState::jobChanged, this, &FiltersTab::refresh);
    refresh();
}

// Testing builtFor_ as well lets a call through before the first detail exists, when an unset
// scope_ would already look equal to the job's.
void FiltersTab::setScope(const std::optional<QUuid>& pairId) {
    if (scope_ == pairId && builtFor_)
        return;
    scope_ = pairId;
    refresh();
}

// Null while the detail shown has no lists. The newest-only case leaves the switch and takes the
// last return.
FilterEditor* FiltersTab::editor(FilterList which) const {
    switch (which) {
    case FilterList::excludes:
        return excludes_;
    case FilterList::includes:
        return includes_;
    case FilterList::newestOnly:
        break;
    }
    return newestOnly_;
}

// Editing patterns changes neither the scope nor the shape, so the editors stay and keep the
// user's place in them. Adding lists to a pair moves its shape from 1 to 2 and does cause a
// rebuild. A pair that has vanished gives shape 0 while scope_ keeps its id.
void FiltersTab::refresh() {
    refreshScopes();
    const SyncJob& job = edit_.job();
    int shape = 0; // 0: the job or a missing pair; 1: a pair without lists; 2: with lists
    if (scope_)
        if (const std::optional<qsizetype> index = pairIndex(job, *scope_))
            shape = job.pairs.at(*index).pairFilters ? 2 : 1;
    const std::pair<std::optional<QUuid>, int> wanted{scope_, shape};
    if (builtFor_ != wanted) {
        // Set before the rebuild, because rebuildDetail reads the shape from it.
        builtFor_ = wanted;
        rebuildDetail();
    }
    refreshDetail();
}

void FiltersTab::refreshScopes() {
    // Clearing the list or setting the current row here would otherwise reach the selection
    // handler, which would change scope_ in the middle of a refresh.
    const QSignalBlocker blocker(scopes_);
    const SyncJob& job = edit_.job();
    // Rows are kept while the pairs are the same in number, so the keyboard's place in the list
    // survives every edit; only a row whose text changed gets a new row widget.
    const int rows = int(job.pairs.size()) + 2;
    // The two extra rows are the job at 0 and the heading at 1. Three pairs give five rows, with
    // the pairs at 2 to 4; adding or removing a pair changes the number and makes all rows anew.
    if (scopes_->count() != rows) {
        scopes_->clear();
        new QListWidgetItem(scopes_);
        auto* heading = new QListWidgetItem(scopes_);
        // Without flags the heading can be neither selected nor reached by the keyboard.
        heading->setFlags(Qt::NoItemFlags);
        // Rows shown by widgets have no text of their own for a screen reader to read.
        heading->setData(Qt::AccessibleTextRole, localized("pairs.title"));
        auto* header = styledLabel(localized("pairs.title"), TextStyle::caption, QFont::DemiBold, Emphasis::secondary);
        header->setContentsMargins(Theme::spacing(6), Theme::spacing(8), 0, 0);
        heading->setSizeHint(header->sizeHint());
        scopes_->setItemWidget(heading, header);
        for (int i = 2; i < rows; ++i)
            new QListWidgetItem(scopes_);
    }
    showScopeRow(scopes_->item(0), QVariant(), localized("filters.job.title"), {}, patternCount(job.globalFilters),
                 true);
    // Stays null when scope_ names a pair the job no longer has; the list then shows no selection.
    QListWidgetItem* chosen = scope_ ? nullptr : scopes_->item(0);
    for (qsizetype i = 0; i < job.pairs.size(); ++i) {
        const FolderPair& pair = job.pairs.at(i);
        // The pair at index 0 sits in row 2 and is titled with the number 1.
        QListWidgetItem* item = scopes_->item(int(i) + 2);
        // A switched-off pair stays selectable; only its row is drawn dimmed.
        showScopeRow(item, QVariant::fromValue(pair.id), localized("pairs.item %lld", {i + 1}),
                     pairLocations(pair), pairFilterCount(pair), pair.enabled);
        if (scope_ == pair.id)
            chosen = item;
    }
    // The current item and the selection are separate states in Qt, so both are cleared here, and
    // both are checked below before the row is set again.
    if (!chosen) {
        scopes_->setCurrentItem(nullptr);
        scopes_->clearSelection();
    } else if (scopes_->currentItem() != chosen || !chosen->isSelected()) {
        scopes_->setCurrentItem(chosen);
    }
}

void FiltersTab::showScopeRow(QListWidgetItem* item, const QVariant& id, const QString& title,
                              const QStringList& locations, int count, bool enabled) {
    // Stored before the early return: two pairs that look alike may have changed places, and then
    // the row keeps its widget but must carry the other id.
    item->setData(Qt::UserRole, id);
    // Everything the row's look depends on. A value added to the row must be added here too, or a
    // change to it alone would not be drawn.
    const QVariantList shown{title, locations, count, enabled};
    if (item->data(kShownRole).toList() == shown && scopes_->itemWidget(item))
        return;
    item->setData(kShownRole, shown);
    // As the heading: the title is the row's text, its locations and pattern count tell more.
    item->setData(Qt::AccessibleTextRole, title);
    QStringList about;
    if (!locations.isEmpty())
        about << locations.join(kPairJoiner);
    if (count > 0)
        about << localizedCount("filters.scope.count %lld", count);
    item->setData(Qt::AccessibleDescriptionRole, about.join(QStringLiteral(", ")));
    QWidget* row = scopeRow(title, locations, count);
    // Disables the widget and not the item, whose flags decide whether it can be selected.
    row->setEnabled(enabled);
    // As wide as the list, whatever the locations' length: they are cut to the row.
    item->setSizeHint(QSize(0, row->sizeHint().height()));
    // Qt deletes the widget this one replaces.
    scopes_->setItemWidget(item, row);
}

// The button has no parent yet; the caller's layout gives it one. The menu belongs to the button
// and goes with it when the detail is rebuilt.
QToolButton* FiltersTab::presetsMenu() {
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("filters.presets"));
    button->setText(localized("filters.presets"));
    button->setIcon(symbolIcon(QStringLiteral("text.badge.plus")));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    const std::pair<const char*, FilterPreset> entries[] = {{"filters.preset.macos", FilterPreset::macos},
                                                            {"filters.preset.dev", FilterPreset::dev},
                                                            {"filters.preset.media", FilterPreset::media}};
    // The init-capture gives each action its own copy of the preset, since the loop's binding ends
    // with its round.
    for (const auto& [key, preset] : entries)
        menu->addAction(localized(key), this, [this, preset = preset] { applyPreset(preset); });
    button->setMenu(menu);
    return button;
}

// Besides returning the block, this sets the three editor pointers that refreshDetail, applyPreset
// and editor() use. They stay valid until rebuildDetail replaces the block.
QWidget* FiltersTab::editorsBlock() {
    auto* block = new QWidget;
    auto* column = columnLayout(block, 16);
    auto* sideBySide = new QHBoxLayout;
    sideBySide->setSpacing(Theme::spacing(16));
    excludes_ = new FilterEditor(localized("filters.excludes"), true);
    excludes_->setObjectName(QStringLiteral("filters.excludes"));
    includes_ = new FilterEditor(localized("filters.includes"), true);
    includes_->setObjectName(QStringLiteral("filters.includes"));
    newestOnly_ = new FilterEditor(localized("filters.newestOnly"), false);
    newestOnly_->setObjectName(QStringLiteral("filters.newestOnly"));
    // Both take the full height of the row, so no band opens above the newest-only editor.
    sideBySide->addWidget(excludes_, 1);
    sideBySide->addWidget(includes_, 1);
    column->addLayout(sideBySide, 1);
    column->addWidget(newestOnly_);
    const std::pair<FilterEditor*, FilterList> editors[] = {
        {excludes_, FilterList::excludes}, {includes_, FilterList::includes}, {newestOnly_, FilterList::newestOnly}};
    // Each editor reports under its own list, so a single writeList serves all three.
    for (const auto& [editor, which] : editors)
        connect(editor, &FilterEditor::patternsEdited, this,
                [this, which = which](const QStringList& patterns) { writeList(which, patterns); });
    return block;
}

void FiltersTab::rebuildDetail() {
    bool hadFocus = false;
    if (content_) {
        // Asked before the hide below, because hiding a widget takes the focus away from it. With
        // nothing focused, the answer is false.
        hadFocus = content_->isAncestorOf(QApplication::focusWidget());
        // The button that asked for this rebuild may be in the old detail: it leaves the detail
        // (hidden) now and is deleted once its click is over.
        content_->hide();
        content_->setParent(this);
        content_->deleteLater();
    }
    // Reset first, because the build below sets just the pointers its shape has. One left over
    // would point into the old content, which is about to be deleted.
    excludes_ = includes_ = newestOnly_ = nullptr;
    addPair_ = removePair_ = nullptr;
    presets_ = nullptr;
    pairHeader_ = nullptr;
    pairLocations_ = nullptr;
    content_ = new QWidget;
    auto* column = columnLayout(content_, 12);
    detail_->layout()->addWidget(content_);
    const int shape = builtFor_->second;
    // Shape 0 is shared by the job and a missing pair, so scope_ is tested first. A missing pair
    // gets a blank detail.
    if (!scope_)
        buildJobDetail(column);
    else if (shape == 0)
        column->addStretch(1);
    else
        buildPairDetail(column, shape == 2);
    // Shown at once, so that the focus call below meets visible controls.
    content_->show();
    if (hadFocus)
        focusFirstControl(content_);
}

// The job's lists are always there, so this detail has no button to add or remove them.
void FiltersTab::buildJobDetail(QVBoxLayout* column) {
    auto* header = new QHBoxLayout;
    auto* title = styledLabel(localized("filters.job.title"), TextStyle::headline);
    title->setObjectName(QStringLiteral("filters.jobTitle"));
    header->addWidget(title);
    header->addStretch(1);
    presets_ = presetsMenu();
    header->addWidget(presets_);
    column->addLayout(header);
    auto* hint = styledLabel(localized("filters.hint"), TextStyle::body, Emphasis::secondary);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addWidget(editorsBlock(), 1);
}

// Builds shape 2, the lists with presets and a remove button, or shape 1, a note with an add
// button. In both, the header's texts are left empty for refreshDetail, since a pair's number and
// locations can change without a rebuild.
void FiltersTab::buildPairDetail(QVBoxLayout* column, bool hasOwnLists) {
    auto* header = new QHBoxLayout;
    pairHeader_ = styledLabel({}, TextStyle::headline);
    pairHeader_->setObjectName(QStringLiteral("filters.pairHeader"));
    header->addWidget(pairHeader_);
    pairLocations_ = new ElidedLabel;
    pairLocations_->setObjectName(QStringLiteral("filters.pairLocations"));
    Theme::setEmphasis(pairLocations_, Emphasis::secondary);
    header->addWidget(pairLocations_, 1);
    column->addLayout(header);
    if (hasOwnLists) {
        presets_ = presetsMenu();
        header->addWidget(presets_);
        removePair_ = new QPushButton(localized("filters.pair.remove"));
        removePair_->setObjectName(QStringLiteral("filters.removePair"));
        // In a dialog a push button is auto-default unless told otherwise, and Enter could then
        // press it.
        removePair_->setAutoDefault(false);
        connect(removePair_, &QPushButton::clicked, this, &FiltersTab::requestRemovePairFilters);
        header->addWidget(removePair_);
        column->addWidget(editorsBlock(), 1);
        return;
    }
    auto* none = styledLabel(localized("filters.pair.none"), TextStyle::body, Emphasis::secondary);
    column->addWidget(none);
    addPair_ = new QPushButton(localized("filters.pair.add"));
    addPair_->setObjectName(QStringLiteral("filters.addPair"));
    addPair_->setAutoDefault(false);
    connect(addPair_, &QPushButton::clicked, this, &FiltersTab::addPairFilters);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(addPair_);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    column->addStretch(1);
}

// Fills the widgets of the current detail from the job and creates none. It relies on refresh
// having matched the detail to the scope and shape first.
void FiltersTab::refreshDetail() {
    const SyncJob& job = edit_.job();
    // Used for the count in a pair's excludes note, which should leave out empty patterns; the
    // editors get the lists as stored.
    const FilterSet jobFilters = job.globalFilters.removingEmptyPatterns();
    if (!scope_) {
        if (!excludes_)
            return;
        excludes_->setPatterns(job.globalFilters.excludes);
        includes_->setPatterns(job.globalFilters.includes);
        newestOnly_->setPatterns(job.globalFilters.newestOnly);
        excludes_->setNote(localized("filters.excludes.note"), false);
        includes_->setNote(localized("filters.includes.note"), false);
        // Depends on the sync mode as well as on the patterns, so a change made outside this tab
        // can alter the note or turn it into a warning.
        const FilterNote newest = newestOnlyNote(job.syncMode, job.globalFilters.newestOnly);
        newestOnly_->setNote(noteText(newest), newest.isWarning);
        return;
    }
    const std::optional<qsizetype> index = pairIndex(job, *scope_);
    // A missing pair has a blank detail without a header, so there is nothing to fill.
    if (!index || !pairHeader_)
        return;
    const FolderPair& pair = job.pairs.at(*index);
    pairHeader_->setText(localized("pairs.item %lld", {*index + 1}));
    showLocations(pairLocations_, pairLocations(pair));
    // A pair without its own lists has just the header to refresh.
    if (!pair.pairFilters || !excludes_)
        return;
    const FilterSet& own = *pair.pairFilters;
    excludes_->setPatterns(own.excludes);
    includes_->setPatterns(own.includes);
    newestOnly_->setPatterns(own.newestOnly);
    // Tells how many excludes the job has, not how many the pair has.
    excludes_->setNote(localizedCount("filters.pair.excludes.note %lld", jobFilters.excludes.size()),
                       false);
    const FilterNote includesNote = pairIncludesNote(job.globalFilters, own);
    includes_->setNote(noteText(includesNote), includesNote.isWarning);
    const FilterNote newest = newestOnlyNote(job.syncMode, own.newestOnly);
    newestOnly_->setNote(noteText(newest), newest.isWarning);
}

// Writes one list of the current scope into a copy of the job and leaves the other two as they
// are. If the pair is gone by now, the edit is dropped.
void FiltersTab::writeList(FilterList which, const QStringList& patterns) {
    SyncJob job = edit_.job();
    if (!scope_) {
        filterList(job.globalFilters, which) = patterns;
    } else if (const std::optional<qsizetype> index = pairIndex(job, *scope_)) {
        // A pair without lists starts from an empty set here, so the write gives it lists of its
        // own.
        FilterSet own = job.pairs[*index].pairFilters.value_or(FilterSet{});
        filterList(own, which) = patterns;
        job.pairs[*index].pairFilters = own;
    } else {
        return;
    }
    edit_.setJob(job);
}

// A preset goes into the excludes of whichever scope is shown, as excludes_ belongs to the current
// detail. The patterns already in the box are kept, and the preset's missing ones are appended.
void FiltersTab::applyPreset(FilterPreset preset) {
    // Through the box, as the user's own edit: Undo there takes the preset back.
    if (excludes_)
        excludes_->editPatterns(appendMissingPatterns(excludes_->patterns(), presetPatterns(preset)));
}

void FiltersTab::addPairFilters() {
    SyncJob job = edit_.job();
    if (!scope_)
        return;
    if (const std::optional<qsizetype> index = pairIndex(job, *scope_)) {
        // Present but empty, which differs from unset: the shape turns from 1 to 2 and the next
        // refresh shows the editors.
        job.pairs[*index].pairFilters = FilterSet{};
        edit_.setJob(job);
    }
}

void FiltersTab::requestRemovePairFilters() {
    if (!scope_)
        return;
    // Copied, because another scope may be chosen before the question is answered; the removal
    // must still apply to the pair it was asked for.
    const QUuid pairId = *scope_;
    const std::optional<qsizetype> index = pairIndex(edit_.job(), pairId);
    if (!index)
        return;
    // Fetches the job and the pair's index afresh when it runs. Pairs may have been moved, edited
    // or removed since, and an older copy would undo those edits.
    auto remove = [this, pairId] {
        SyncJob job = edit_.job();
        if (const std::optional<qsizetype> at = pairIndex(job, pairId)) {
            job.pairs[*at].pairFilters.reset();
            edit_.setJob(job);
        }
    };
    // Lists without a pattern go at once; patterns are only removed after a question.
    if (pairFilterCount(edit_.job().pairs.at(*index)) == 0) {
        remove();
        return;
    }
    Alert alert;
    alert.title = localized("filters.pair.remove.title");
    alert.message = localized("filters.pair.remove.message");
    // The order fixes the answer numbers: 0 is cancel and 1 is the removal.
    alert.buttons = {{localized("action.cancel"), AlertButton::Role::cancel},
                     {localized("filters.pair.remove.confirm"), AlertButton::Role::destructive}};
    // The callback holds its own copy of remove, so it does not depend on this call's local
    // variables.
    MessageBox::show(this, alert, [remove](int answer) {
        if (answer == 1)
            remove();
    });
}

} // namespace ordel
