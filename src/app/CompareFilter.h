#pragma once

#include "compare/FileEntry.h"
#include "model/SyncJob.h"

#include <QString>

#include <array>
#include <vector>

namespace ordel {

/// Which entries the compare table and the folder tree show.
struct CompareFilter {
    enum class Kind : std::uint8_t { all, differences, action };
    Kind kind = Kind::differences;
    /// Only for `Kind::action`.
    FileAction action = FileAction::skip;

    static CompareFilter all() { return {Kind::all}; }
    static CompareFilter differences() { return {Kind::differences}; }
    static CompareFilter only(FileAction action) { return {Kind::action, action}; }

    /// Looks at the current action only, never at what the comparison decided.
    bool matches(const ComparisonEntry& entry) const;

    bool operator==(const CompareFilter& other) const {
        return kind == other.kind && (kind != Kind::action || action == other.action);
    }
};

/// One choice of the filter menu: its text key and its value; a missing value is a divider.
struct CompareFilterChoice {
    QString titleKey;
    std::optional<CompareFilter> filter;
};
/// The filter menu, the same in every sync mode.
const std::vector<CompareFilterChoice>& compareFilterChoices();

/// The column files are sorted by.
enum class SortOrder : std::uint8_t { name, size, date, action };

/// The sort state after a click on a column's header: the active column flips its direction,
/// another column starts ascending.
struct SortState {
    SortOrder order = SortOrder::name;
    bool ascending = true;

    SortState clicked(SortOrder column) const {
        return column == order ? SortState{order, !ascending} : SortState{column, true};
    }
    bool operator==(const SortState&) const = default;
};

/// The text key of an action's label ("compare.action." and the case name).
QString actionKey(FileAction action);
/// The localised label of an action.
QString actionDisplayName(FileAction action);
/// The next action of a click on the action cell: the one after the current in the allowed
/// list, wrapping round; skip when the current action is not allowed.
FileAction nextAction(const ComparisonEntry& entry, SyncMode mode);
/// The actions offered for a whole selection, in menu order.
std::vector<FileAction> bulkActions(SyncMode mode);

} // namespace ordel
