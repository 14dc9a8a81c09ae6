/*
 * Decides which compared entries a filter lets through, and supplies the menu choices, text keys
 * and click order for their actions. Filter and labels go by an entry's current action alone,
 * while the click order also depends on the sync mode. No entry is changed here: the next action
 * is returned, and storing it is left to the caller.
 */
#include "app/CompareFilter.h"

#include "model/Texts.h"

#include <algorithm>

namespace ordel {

bool CompareFilter::matches(const ComparisonEntry& entry) const {
    switch (kind) {
    case Kind::all:
        return true;
    case Kind::differences:
        // Conflicts and both kinds of deletion count as differences too; only identical and
        // skipped entries drop out.
        return entry.action != FileAction::identical && entry.action != FileAction::skip;
    case Kind::action:
        return entry.action == action;
    }
    return false;
}

const std::vector<CompareFilterChoice>& compareFilterChoices() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<CompareFilterChoice> choices{
        {QStringLiteral("compare.filter.differences"), CompareFilter::differences()},
        {QStringLiteral("compare.filter.all"), CompareFilter::all()},
        {QString(), std::nullopt},
        {QStringLiteral("compare.filter.copy"), CompareFilter::only(FileAction::copyToTarget)},
        {QStringLiteral("compare.filter.copyback"), CompareFilter::only(FileAction::copyToSource)},
        {QStringLiteral("compare.filter.delete"), CompareFilter::only(FileAction::deleteFromTarget)},
        {QStringLiteral("compare.filter.identical"), CompareFilter::only(FileAction::identical)},
    };
    return choices;
}

QString actionKey(FileAction action) {
    switch (action) {
    case FileAction::copyToTarget: return QStringLiteral("compare.action.copyToTarget");
    case FileAction::copyToSource: return QStringLiteral("compare.action.copyToSource");
    case FileAction::deleteFromTarget: return QStringLiteral("compare.action.deleteFromTarget");
    case FileAction::deleteFromSource: return QStringLiteral("compare.action.deleteFromSource");
    case FileAction::identical: return QStringLiteral("compare.action.identical");
    case FileAction::conflict: return QStringLiteral("compare.action.conflict");
    case FileAction::caseConflict: return QStringLiteral("compare.action.caseConflict");
    case FileAction::skip: return QStringLiteral("compare.action.skip");
    }
    // Reached only by a value outside the enum; the key is then a null string.
    return QString();
}

QString actionDisplayName(FileAction action) { return localized(actionKey(action)); }

FileAction nextAction(const ComparisonEntry& entry, SyncMode mode) {
    const std::vector<FileAction> allowed = entry.allowedActions(mode);
    const auto current = std::find(allowed.begin(), allowed.end(), entry.action);
    // Also catches an empty list, so front() below has an element to return.
    if (current == allowed.end())
        return FileAction::skip;
    const auto next = current + 1;
    // With a, b and c allowed, b gives c, and c wraps round to a.
    return next == allowed.end() ? allowed.front() : *next;
}

std::vector<FileAction> bulkActions(SyncMode mode) {
    if (mode == SyncMode::twoWay)
        return {FileAction::copyToTarget, FileAction::copyToSource, FileAction::identical, FileAction::skip};
    return {FileAction::copyToTarget, FileAction::identical, FileAction::skip};
}

} // namespace ordel
