#pragma once

#include "compare/BlockVector.h"
#include "compare/OptionalText.h"
#include "compare/RelativePath.h"
#include "model/SyncJob.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace ordel {

/// One item found on one side of a folder pair. A plain value, kept small because listings
/// and trees hold millions: the name is derived from the path (one text per item, and the two
/// can never disagree) and the rarely present texts take one pointer each.
struct FileEntry {
    /// Below the side's root, components joined by "/", no leading or trailing "/";
    /// NFC as scanned. The root itself is never an entry.
    QString relativePath;
    /// Bytes as the backend reports them (also for folders and links).
    qint64 size = 0;
    /// Last modification, with fractions of a second. Backends give UTC dates: they are
    /// stored inline and compared without time-zone work.
    QDateTime modificationDate;
    /// The text stored in the link, where the item is a link and the backend read it.
    OptionalText symlinkTarget;
    /// The item's path as spelled on the side's storage, where the backend records one.
    OptionalText diskPath;
    /// POSIX permission bits, where the backend reports them.
    std::optional<quint16> permissions;
    bool isDirectory = false;
    bool isSymlink = false;

    /// The item's own name: the last component of `relativePath`.
    QString name() const { return lastPathComponent(relativePath); }
    /// A link for the comparison: flagged as a link and its target text known.
    bool isLink() const { return isSymlink && symlinkTarget.has_value(); }
};

using FileListing = std::vector<FileEntry>;

/// What a sync will do with one relative path. Never stored.
enum class FileAction : std::uint8_t {
    copyToTarget,
    copyToSource,
    deleteFromTarget,
    deleteFromSource,
    identical,
    conflict,
    caseConflict,
    skip,
};

/// One relative path of a pair: its source and target items and the action for it.
/// Path, name and folder flag are those of the source item when present, else the target's.
struct ComparisonEntry {
    std::optional<FileEntry> sourceEntry;
    std::optional<FileEntry> targetEntry;
    /// What a sync will do; the user may change it within the allowed actions.
    FileAction action = FileAction::skip;
    /// What the comparison decided; user changes never alter it.
    FileAction originalAction = FileAction::skip;
    /// Takes no part in this run: left out by the user, or by filters changed since the comparison.
    bool isTemporarilyExcluded = false;
    /// Left out by the user (a row, a folder, a selection): no change of the filters brings it
    /// back, only a new comparison does.
    bool isExcludedByHand = false;

    /// The source item when present, else the target item (an empty item when neither is).
    const FileEntry& item() const {
        static const FileEntry none;
        return sourceEntry ? *sourceEntry : targetEntry ? *targetEntry : none;
    }
    const QString& relativePath() const { return item().relativePath; }
    const QString& id() const { return relativePath(); }
    QString name() const { return item().name(); }
    QString parentPath() const { return ordel::parentPath(relativePath()); }
    bool isDirectory() const { return item().isDirectory; }
    /// The size a copy moves: the source item's, else the target item's.
    qint64 size() const { return item().size; }

    /// Leaves the entry out of this run at the user's word; its action stays as it is.
    void excludeByHand() { isTemporarilyExcluded = isExcludedByHand = true; }
    /// Sets `action` and `originalAction` together, as the comparison does.
    void decide(FileAction decided) { action = originalAction = decided; }

    /// The actions a user may choose, derived from `originalAction`, so the comparison's
    /// decision can always be chosen again.
    std::vector<FileAction> allowedActions(SyncMode mode) const;
    /// Neither settled (identical, case conflict, skip) nor excluded: blocking may skip it.
    bool isChangeable() const;
};

/// The entries of a tree, in blocks that copies of the tree share (a change copies one block).
using ComparisonEntries = BlockVector<ComparisonEntry>;

/// Counts of one tree; summed field by field for totals.
struct ComparisonSummary {
    qint64 toCopy = 0;
    qint64 toDelete = 0;
    qint64 toTarget = 0;
    qint64 toSource = 0;
    qint64 deleteOnTarget = 0;
    qint64 deleteOnSource = 0;
    qint64 identical = 0;
    qint64 conflicts = 0;
    qint64 caseConflicts = 0;
    qint64 skipped = 0;
    qint64 bytesToTransfer = 0;

    ComparisonSummary adding(const ComparisonSummary& other) const;
    bool operator==(const ComparisonSummary&) const = default;
};

/// The comparison of one folder pair.
struct ComparisonTree {
    QUuid pairId;
    /// One entry per relative path found on either side, in ascending path order.
    ComparisonEntries entries;
    /// Paths at or below which a sync changes nothing; the empty path stands for the whole pair.
    PathSet incompletePaths;
    /// Set on trees kept after a sync: copies first check that their destination is unchanged.
    bool isAfterSync = false;
    /// Older member of a dated series → the series' newest file on the source side.
    PathMap<QString> supersededBy;

    /// The position of the entry with this path; none when there is none.
    std::optional<std::size_t> indexOf(const QString& path) const;
    /// Counts by action; temporarily excluded entries are counted nowhere.
    ComparisonSummary summary() const;

    /// Gives the listed entries the action where it is among their allowed actions.
    void setAction(FileAction action, const PathSet& paths, SyncMode mode);
    /// Leaves the entries at or below the paths out of this run at the user's word.
    void excludeByHand(const PathSet& paths);
    /// Skips every changeable entry at or below an incomplete path.
    void skipIncompletePaths();
    /// Skips what would be written through a folder that is a link on the side written;
    /// returns how many entries were skipped.
    qint64 skipThroughSymlinkedDirectories();
    /// The effective actions of a run, on a copy; this tree is left unchanged.
    ComparisonTree preparedForSync(SyncMode mode) const;
};

} // namespace ordel
