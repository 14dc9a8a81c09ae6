#pragma once

#include "app/CompareFilter.h"
#include "app/CompareRowID.h"
#include "compare/FileEntry.h"
#include "sync/SyncOrchestrator.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

namespace ordel {

/// One row of the compare table. Small on purpose: a comparison lists millions of them.
struct CompareRow {
    enum class Kind : std::uint8_t { pairHeader, directory, file };
    Kind kind = Kind::file;
    /// Position of the row's pair in `CompareRowList::pairs`.
    quint16 pair = 0;
    /// A file: the position of its entry in the pair's tree. A directory: the position of its
    /// path in `CompareRowList::folders`. Unused for a pair header.
    qint32 index = 0;
};

/// What a row list is built from: a snapshot of the window's trees and view state.
struct CompareRowRequest {
    ComparisonTrees trees;
    QList<QUuid> pairOrder;
    std::optional<QUuid> scopePairId;
    QString selectedFolder;
    CompareFilter filter;
    SortState sort;
};

/// A built row list. It keeps its own copy of the trees, so its rows never point into a tree
/// that was replaced meanwhile.
class CompareRowList {
public:
    struct ListedPair {
        QUuid id;
        const ComparisonTree* tree = nullptr;
        /// Row of each entry of the tree; -1 for an entry not listed.
        std::vector<qint32> rowOfEntry;
    };
    /// Where the rows of one folder's files lie in `childRows`.
    struct ChildSpan {
        qsizetype offset = 0;
        qsizetype count = 0;
    };

    /// The snapshot of the trees the rows point into; never changed after the build.
    ComparisonTrees trees;
    std::vector<CompareRow> rows;
    std::vector<ListedPair> pairs;
    std::vector<QString> folders;
    /// For every directory row's folder: the rows of the listed files at or below it, in
    /// ascending order, as a span of `childRows`.
    QHash<CompareRowID, ChildSpan> directoryChildren;
    std::vector<qint32> childRows;

    qsizetype size() const { return qsizetype(rows.size()); }
    const CompareRow& row(qsizetype index) const { return rows[size_t(index)]; }
    QUuid pairId(const CompareRow& row) const { return pairs[row.pair].id; }
    /// The entry of a file row; nullptr for other rows.
    const ComparisonEntry* fileEntry(qsizetype index) const;
    /// The identity of a file or directory row; none for a pair header.
    std::optional<CompareRowID> rowID(qsizetype index) const;
    /// The row listing a file; none when the file is not listed.
    std::optional<qsizetype> rowOf(const CompareRowID& file) const;
    /// The files listed at or below a directory row's folder, as rows.
    std::span<const qint32> childrenOf(qsizetype directoryRow) const;
};

/// Builds the rows of a request: per listed pair with files, a header (with more than one
/// pair in the order), then its files in sorted order; in name order the files at the pair's
/// root come first and a directory row opens every run of files of one folder. Returns nullptr
/// when stopped.
std::shared_ptr<const CompareRowList> buildRowList(CompareRowRequest request, std::stop_token stop = {});

/// Reorders positions of a tree's entries by a sort state. Equal keys keep the lower
/// position first in both directions; name ascending keeps the tree's order. A stop may
/// leave the positions unsorted.
void sortIndices(std::vector<qint32>& positions, const ComparisonEntries& entries, SortState sort,
                 std::stop_token stop = {});

/// Ascending rank of an action when sorting by action.
int actionRank(FileAction action);

} // namespace ordel
