/*
 * Shows the folder pairs of a job's working copy as sections and writes the user's changes back
 * into it. A section does not touch the job: it signals a whole changed pair, and the tab puts
 * that in place of the pair with the same id and sets the new job on the shared edit state. The
 * jobChanged signal then leads to a refresh, which hands each section its pair again and rebuilds
 * the list only when the ids or their order differ. What is shown therefore follows from the
 * working copy.
 */
#include "ui/editor/PairsTab.h"

#include "app/JobEditRules.h"
#include "app/JobEditState.h"
#include "kit/Faded.h"
#include "kit/FormLayout.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/MessageBox.h"
#include "kit/SymbolButton.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"
#include "ui/editor/EndpointField.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ordel {

// Leaves the title empty and the switch at its default; the first showPair fills them, so a new
// section has to be followed by that call.
PairSection::PairSection(AppState& state, const FolderPair& pair, FormLabelColumn* labels, QWidget* parent)
    : QWidget(parent), pair_(pair) {
    auto* header = new QWidget;
    auto* headerRow = rowLayout(header, 10);
    title_ = styledLabel({}, TextStyle::headline, Emphasis::primary, header);
    title_->setObjectName(QStringLiteral("pair.title"));
    enabled_ = new QCheckBox(header);
    enabled_->setObjectName(QStringLiteral("pair.enabled"));
    title_->setBuddy(enabled_); // the switch has no text of its own: the pair's title names it
    swap_ = symbolButton({}, QStringLiteral("pair.swap"), localized("pairs.swap"), header);
    swap_->setIcon(symbolIcon(QStringLiteral("arrow.up.arrow.down")));
    filters_ = symbolButton({}, QStringLiteral("pair.filters"), localized("filters.pair.help"), header);
    filters_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The count comes and goes beside the icon: room for two digits stays kept, so neither this
    // icon nor the ones beside it move when it shows.
    filters_->setIcon(symbolIcon(QStringLiteral("line.3.horizontal.decrease.circle.fill")));
    // This text is there only to be measured and is replaced by showPair. As a minimum width it
    // does not cut longer counts: three digits may still widen the button.
    filters_->setText(QStringLiteral("00"));
    filters_->setMinimumWidth(filters_->sizeHint().width());
    delete_ = symbolButton({}, QStringLiteral("pair.delete"), localized("action.delete"), header);
    delete_->setIcon(symbolIcon(QStringLiteral("trash")));
    headerRow->addWidget(title_);
    headerRow->addWidget(enabled_);
    headerRow->addStretch(1);
    headerRow->addWidget(swap_);
    headerRow->addWidget(filters_);
    headerRow->addWidget(delete_);

    auto* column = columnLayout(this);
    auto* section = new FormSection(header, this);
    section->setLabelColumn(labels);
    source_ = new EndpointField(state, pair.source);
    source_->setObjectName(QStringLiteral("pair.source"));
    target_ = new EndpointField(state, pair.target);
    target_->setObjectName(QStringLiteral("pair.target"));
    source_->pathField()->setAccessibleName(localized("pairs.source"));
    target_->pathField()->setAccessibleName(localized("pairs.target"));
    section->addField(localized("pairs.source"), source_);
    section->addField(localized("pairs.target"), target_);
    column->addWidget(section);

    // clicked comes from the user's action and not from setChecked, so filling in the switch sends
    // no edit back.
    connect(enabled_, &QCheckBox::clicked, this, [this](bool on) {
        // The change is made on a copy. pair_ keeps the value last shown until the new job comes
        // back through showPair.
        FolderPair changed = pair_;
        changed.enabled = on;
        emit pairEdited(changed);
    });
    // writePair finds the pair by its id, so the swapped pair has to carry the id of the old one.
    connect(swap_, &QToolButton::clicked, this, [this] { emit pairEdited(swappedPair(pair_)); });
    connect(filters_, &QToolButton::clicked, this, [this] { emit filtersRequested(pair_.id); });
    connect(delete_, &QToolButton::clicked, this, [this] { emit deleteRequested(pair_.id); });
    connect(source_, &EndpointField::endpointEdited, this, [this](const Endpoint& endpoint) {
        FolderPair changed = pair_;
        changed.source = endpoint;
        emit pairEdited(changed);
    });
    connect(target_, &EndpointField::endpointEdited, this, [this](const Endpoint& endpoint) {
        FolderPair changed = pair_;
        changed.target = endpoint;
        emit pairEdited(changed);
    });
}

// Called for each section on every refresh. The number is the place in the list counted from 1 and
// moves up when a pair above is removed; what identifies the section is the id.
void PairSection::showPair(const FolderPair& pair, int number, bool canDelete) {
    pair_ = pair;
    title_->setText(localized("pairs.item %lld", {number}));
    {
        const QSignalBlocker blocker(enabled_);
        enabled_->setChecked(pair.enabled);
    }
    enabled_->setToolTip(localized(pair.enabled ? "pairs.enabled" : "pairs.disabled"));
    setFaded(this, pair.enabled ? 1.0 : 0.55);
    const int count = pairFilterCount(pair);
    if (count == 0) {
        filters_->setIcon(symbolIcon(QStringLiteral("line.3.horizontal.decrease.circle")));
        filters_->setText(QString());
    } else {
        const QColor accent = Theme::accent(palette());
        filters_->setIcon(symbolIcon(QStringLiteral("line.3.horizontal.decrease.circle.fill"), accent));
        filters_->setText(localized("%lld", {count}));
        Theme::setForeground(filters_, accent);
    }
    delete_->setVisible(canDelete);
    // This also runs for an edit made in one of these two fields, which thus gets its own value
    // back.
    source_->setEndpoint(pair.source);
    target_->setEndpoint(pair.target);
}

PairsTab::PairsTab(AppState& state, JobEditState& edit, QWidget* parent) : QWidget(parent), state_(state), edit_(edit) {
    auto* column = columnLayout(this);
    page_ = new FormPage(this);
    column->addWidget(page_);
    add_ = new QPushButton(symbolIcon(QStringLiteral("plus")), localized("pairs.add"));
    add_->setObjectName(QStringLiteral("pairs.add"));
    add_->setAutoDefault(false);
    auto* addRow = new QWidget;
    auto* addLayout = rowLayout(addRow);
    addLayout->addWidget(add_);
    addLayout->addStretch(1);
    page_->form()->addWidget(addRow);
    connect(add_, &QPushButton::clicked, this, &PairsTab::addPair);
    connect(&edit_, &JobEditState::jobChanged, this, &PairsTab::refresh);
    // Builds the sections of the pairs the job already has, as jobChanged tells only of later
    // changes.
    refresh();
}

// Changes only the working copy; the section appears through jobChanged and refresh. Appended at
// the end, the new pair leaves the numbers of the others alone.
void PairsTab::addPair() {
    SyncJob job = edit_.job();
    job.pairs.append(makeNewPair());
    edit_.setJob(job);
}

void PairsTab::requestDelete(const QUuid& pairId) {
    pairToDelete_ = pairId;
    Alert alert;
    alert.title = localized("pairs.delete.confirm.title");
    alert.message = localized("pairs.delete.confirm.message");
    alert.buttons = {{localized("action.cancel"), AlertButton::Role::cancel},
                     {localized("action.delete"), AlertButton::Role::destructive}};
    MessageBox::show(this, alert, [this](int answer) {
        // Taken out and cleared before the answer is looked at, so pairToDelete() is empty again
        // after Cancel too.
        const std::optional<QUuid> pending = pairToDelete_;
        pairToDelete_.reset();
        // Answers count the buttons in the order listed above: 0 is Cancel, 1 is Delete. Changing
        // that order means changing this number.
        if (answer != 1 || !pending)
            return;
        // The job is read again now, not when the question was asked, so edits made in between are
        // kept. If the pair has gone meanwhile, nothing is removed.
        SyncJob job = edit_.job();
        job.pairs.removeIf([&](const FolderPair& pair) { return pair.id == *pending; });
        edit_.setJob(job);
    });
}

// An edit for a pair that is no longer in the job is dropped instead of bringing the pair back.
void PairsTab::writePair(const FolderPair& pair) {
    SyncJob job = edit_.job();
    if (const std::optional<qsizetype> index = pairIndex(job, pair.id)) {
        job.pairs[*index] = pair;
        edit_.setJob(job);
    }
}

void PairsTab::refresh() {
    const QList<FolderPair>& pairs = edit_.job().pairs;
    bool sameSections = sections_.size() == pairs.size();
    // Stops at the first difference. Sections A, B, C against pairs A, C differ in size already;
    // against A, C, B they differ at index 1.
    for (qsizetype i = 0; sameSections && i < pairs.size(); ++i)
        sameSections = sections_.at(i)->pairId() == pairs.at(i).id;
    if (!sameSections)
        rebuild();
    // A single remaining pair shows no delete button.
    const bool canDelete = pairs.size() > 1;
    for (qsizetype i = 0; i < pairs.size(); ++i)
        sections_.at(i)->showPair(pairs.at(i), int(i + 1), canDelete);
}

void PairsTab::rebuild() {
    // Sections keep their identity by pair id, so a field being edited survives a removal above it.
    QHash<QUuid, PairSection*> kept;
    for (PairSection* section : std::as_const(sections_))
        kept.insert(section->pairId(), section);
    QList<PairSection*> next;
    for (const FolderPair& pair : edit_.job().pairs) {
        // take() also removes the entry and gives null for an unknown id, so what is left in
        // `kept` afterwards are the sections whose pairs are gone. With sections A, B, C and pairs
        // A, C, D, the first two are reused, D is made new and B is deleted.
        PairSection* section = kept.take(pair.id);
        if (!section) {
            section = new PairSection(state_, pair, page_->form()->labelColumn());
            connect(section, &PairSection::pairEdited, this, &PairsTab::writePair);
            connect(section, &PairSection::deleteRequested, this, &PairsTab::requestDelete);
            connect(section, &PairSection::filtersRequested, this, &PairsTab::filtersRequested);
        }
        next.append(section);
    }
    qDeleteAll(kept);
    // Taking a widget out of the layout neither deletes nor hides it, and for a new section it
    // does nothing. Inserting from index 0 then gives the job's order and leaves the row with the
    // add button below the sections.
    for (PairSection* section : std::as_const(next))
        page_->form()->items()->removeWidget(section);
    for (qsizetype i = 0; i < next.size(); ++i)
        page_->form()->items()->insertWidget(int(i), next.at(i));
    // refresh reads this list by the index of the pairs right after this call, so it has to match
    // them in length and order.
    sections_ = next;
}

} // namespace ordel
