/*
 * Converts sync jobs and their parts to JSON and back, compares them, and carries per-host thread
 * counts from a stored job over to its edited form. Reading and writing both descend from the job
 * through its folder pairs to their filters, each part handling its own object. Enum values are
 * saved as the texts of storedText and read by searching for the value with that text, so one
 * switch serves both directions. Methods that derive a job return a new value and leave the one
 * they are called on unchanged.
 */
#include "model/SyncJob.h"

#include "model/JsonWriter.h"
#include "model/Texts.h"

#include <QJsonArray>

#include <algorithm>
#include "model/StoredText.h"

namespace ordel {

// These texts stand in saved files, so changing one makes older files unreadable for that mode. A
// new mode needs a case here and a place in allSyncModes, or reading will not find it.
QString storedText(SyncMode mode) {
    switch (mode) {
    case SyncMode::mirror: return QStringLiteral("mirror");
    case SyncMode::update: return QStringLiteral("update");
    case SyncMode::twoWay: return QStringLiteral("twoWay");
    }
    return {};
}

// The match is exact: "twoWay" is found, "twoway" gives none.
std::optional<SyncMode> syncModeFromString(const QString& text) {
    return caseWithStoredText(allSyncModes, text);
}

// The label keys are all lower case, unlike the stored "twoWay".
QString displayName(SyncMode mode) {
    return localized("mode." + storedText(mode).toLower());
}

// For twoWay the key is "mode.twoway.description".
QString descriptionText(SyncMode mode) {
    return localized("mode." + storedText(mode).toLower() + QStringLiteral(".description"));
}

QString storedText(ComparisonMethod method) {
    switch (method) {
    case ComparisonMethod::timeAndSize: return QStringLiteral("timeAndSize");
    case ComparisonMethod::contentHash: return QStringLiteral("contentHash");
    }
    return {};
}

std::optional<ComparisonMethod> comparisonMethodFromString(const QString& text) {
    return caseWithStoredText(allComparisonMethods, text);
}

// Unlike the mode labels, these keys keep their capitals, as in "comparison.timeAndSize".
QString displayName(ComparisonMethod method) {
    return localized("comparison." + storedText(method));
}

namespace {

// A composed and a decomposed accent are the same text to the user.
bool sameText(const QString& a, const QString& b) {
    // The plain comparison comes first to spare most equal texts the normalisation. "é" as one
    // code point equals "e" followed by a combining accent.
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
    // After the first test, !a means that both are absent, so *b is read only when it exists. An
    // absent text and an empty one differ.
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}

bool sameTexts(const QStringList& a, const QStringList& b) {
    // Given both ends, std::equal also compares the lengths, so a list that merely begins like the
    // other is not equal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const QString& x, const QString& y) { return sameText(x, y); });
}

QStringList withoutEmptyTexts(QStringList texts) {
    texts.removeIf([](const QString& text) { return text.isEmpty(); });
    return texts;
}

} // namespace

bool FilterSet::operator==(const FilterSet& other) const {
    return sameTexts(includes, other.includes) && sameTexts(excludes, other.excludes)
           && sameTexts(newestOnly, other.newestOnly);
}

FilterSet FilterSet::removingEmptyPatterns() const {
    // The values follow the order of the struct's fields. All three have the same type, so a swap
    // would still compile.
    return FilterSet{withoutEmptyTexts(includes), withoutEmptyTexts(excludes), withoutEmptyTexts(newestOnly)};
}

FilterSet FilterSet::fromJson(const JsonReader& json) {
    return FilterSet{json.stringList(QStringLiteral("includes")), json.stringList(QStringLiteral("excludes")),
                     json.stringList(QStringLiteral("newestOnly"))};
}

QJsonObject FilterSet::toJson() const {
    return QJsonObject{
        {QStringLiteral("includes"), QJsonArray::fromStringList(includes)},
        {QStringLiteral("excludes"), QJsonArray::fromStringList(excludes)},
        {QStringLiteral("newestOnly"), QJsonArray::fromStringList(newestOnly)},
    };
}

FolderPair FolderPair::fromJson(const JsonReader& json) {
    FolderPair pair;
    pair.id = json.uuid(QStringLiteral("id"));
    pair.source = Endpoint::fromJson(json.child(QStringLiteral("source")));
    pair.target = Endpoint::fromJson(json.child(QStringLiteral("target")));
    pair.enabled = json.boolean(QStringLiteral("enabled"));
    if (const std::optional<JsonReader> filters = json.optionalChild(QStringLiteral("pairFilters")))
        pair.pairFilters = FilterSet::fromJson(*filters);
    return pair;
}

QJsonObject FolderPair::toJson() const {
    QJsonObject object{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("source"), source.toJson()},
        {QStringLiteral("target"), target.toJson()},
        {QStringLiteral("enabled"), enabled},
    };
    // The key is left out when the pair has no filters of its own, which keeps that state apart
    // from a present but empty set.
    if (pairFilters)
        object.insert(QStringLiteral("pairFilters"), pairFilters->toJson());
    return object;
}

// Written out because a defaulted comparison would tell composed and decomposed accents apart in
// the name, notes and group. A field added to SyncJob must be added here too, or changes to it go
// unnoticed.
bool SyncJob::operator==(const SyncJob& other) const {
    return id == other.id && sameText(name, other.name) && sameText(notes, other.notes)
           && sameText(group, other.group) && pairs == other.pairs && syncMode == other.syncMode
           && comparison == other.comparison && globalFilters == other.globalFilters && options == other.options
           && lastRun == other.lastRun && lastResult == other.lastResult;
}

QString SyncJob::displayName() const {
    return name.isEmpty() ? localized("job.list.new") : name;
}

// The pairs are copies, so changing them does not change the job.
QList<FolderPair> SyncJob::activePairs() const {
    QList<FolderPair> active;
    for (const FolderPair& pair : pairs)
        if (pair.enabled)
            active.append(pair);
    return active;
}

QSet<QString> SyncJob::hostLabels() const {
    QSet<QString> labels;
    for (const FolderPair& pair : pairs) {
        labels.insert(pair.source.hostLabel());
        labels.insert(pair.target.hostLabel());
    }
    return labels;
}

SyncJob SyncJob::duplicated() const {
    SyncJob copy = *this;
    copy.id = QUuid::createUuid();
    copy.name = name + QStringLiteral(" (copie)");
    // The pair identifier names the two-way memory file, so a copy that kept it would share that
    // file with this job. Looping by reference changes only the copy's list.
    for (FolderPair& pair : copy.pairs)
        pair.id = QUuid::createUuid();
    copy.lastRun.reset();
    copy.lastResult.reset();
    return copy;
}

namespace {

// None means no entry, which stays distinct from a stored 0.
std::optional<qint64> entry(const QMap<QString, qint64>& table, const QString& label) {
    const auto found = table.constFind(label);
    return found == table.constEnd() ? std::nullopt : std::optional(*found);
}

// The side of the stored pair that the edited side replaced: same type, a host the edited
// pair no longer uses; source first.
const Endpoint* replacedSide(const FolderPair& stored, const Endpoint& edited, const QSet<QString>& editedLabels) {
    // The result points into `stored` and lives only as long as it does. If A to B becomes C to B,
    // the side replaced by C is A, provided the types match; B is still in use and does not
    // qualify.
    for (const Endpoint* side : {&stored.source, &stored.target})
        if (side->type == edited.type && !editedLabels.contains(side->hostLabel()))
            return side;
    return nullptr;
}

} // namespace

// Example with sides of one type: the stored pair runs from A to B with counts A 4 and B 2, and
// the edit changes A to C. C takes over 4, B keeps 2, and A is dropped unless another pair uses
// it.
SyncJob SyncJob::reconcileHostThreads(const SyncJob& stored) const {
    const QMap<QString, qint64>& storedTable = stored.options.hostThreads;
    QMap<QString, qint64> table = options.hostThreads;
    const QSet<QString> storedLabels = stored.hostLabels();
    for (const FolderPair& pair : pairs) {
        // Pairs are matched by identifier, so reordering them does no harm. A newly added pair has
        // no counterpart and inherits nothing.
        const auto original = std::find_if(stored.pairs.begin(), stored.pairs.end(),
                                           [&](const FolderPair& candidate) { return candidate.id == pair.id; });
        if (original == stored.pairs.end())
            continue;
        const QSet<QString> pairLabels{pair.source.hostLabel(), pair.target.hostLabel()};
        for (const Endpoint* side : {&pair.source, &pair.target}) {
            const QString label = side->hostLabel();
            // A host that the stored job used in any pair is not new, so its count stays as the
            // edit left it.
            if (storedLabels.contains(label))
                continue;
            const Endpoint* replaced = replacedSide(*original, *side, pairLabels);
            if (!replaced)
                continue;
            // If two pairs move to the same new host without a stored count, the first inherited
            // count stands: the table then differs from the stored one, and the test below refuses
            // the second.
            const std::optional<qint64> inherited = entry(storedTable, replaced->hostLabel());
            if (!inherited)
                continue;
            // A count the edit typed for the new host itself wins.
            if (entry(table, label) == entry(storedTable, label))
                table.insert(label, *inherited);
        }
    }
    // hostLabels includes disabled pairs, so switching a pair off does not lose the counts of its
    // hosts.
    const QSet<QString> usedLabels = hostLabels();
    table.removeIf([&](const auto& item) { return !usedLabels.contains(item.key()); });
    SyncJob reconciled = *this;
    reconciled.options.hostThreads = table;
    return reconciled;
}

SyncJob SyncJob::fromJson(const JsonReader& json) {
    SyncJob job;
    job.id = json.uuid(QStringLiteral("id"));
    job.name = json.string(QStringLiteral("name"));
    job.notes = json.optionalString(QStringLiteral("notes"));
    job.group = json.optionalString(QStringLiteral("group"));
    const std::vector<FolderPair> pairs =
        json.objects<FolderPair>(QStringLiteral("pairs"), true, &FolderPair::fromJson);
    job.pairs = QList<FolderPair>(pairs.begin(), pairs.end());
    job.syncMode = json.enumeration(QStringLiteral("syncMode"), &syncModeFromString);
    job.comparison = json.enumeration(QStringLiteral("comparison"), &comparisonMethodFromString);
    job.globalFilters = FilterSet::fromJson(json.child(QStringLiteral("globalFilters")));
    job.options = SyncOptions::fromJson(json.child(QStringLiteral("options")));
    job.lastRun = json.optionalDate(QStringLiteral("lastRun"));
    // The last result is read only when present, so a job that has not run yet keeps it absent.
    if (const std::optional<JsonReader> result = json.optionalChild(QStringLiteral("lastResult")))
        job.lastResult = SyncResult::fromJson(*result);
    return job;
}

// Keys must match those in fromJson. A field added to only one of the two is lost when the job is
// saved and loaded again.
QJsonObject SyncJob::toJson() const {
    QJsonObject object{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("pairs"), jsonArrayOf(pairs)},
        {QStringLiteral("syncMode"), storedText(syncMode)},
        {QStringLiteral("comparison"), storedText(comparison)},
        {QStringLiteral("globalFilters"), globalFilters.toJson()},
        {QStringLiteral("options"), options.toJson()},
    };
    insertIfPresent(object, QStringLiteral("notes"), notes);
    insertIfPresent(object, QStringLiteral("group"), group);
    if (lastRun)
        object.insert(QStringLiteral("lastRun"), dateText(*lastRun));
    if (lastResult)
        object.insert(QStringLiteral("lastResult"), lastResult->toJson());
    return object;
}

} // namespace ordel
