#pragma once

#include "compare/RelativePath.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

namespace ordel {

/// A file or folder row of the compare table: the pair and the relative path. Paths are equal
/// by canonical equivalence, and the hash agrees with that.
struct CompareRowID {
    QUuid pairId;
    QString path;

    bool operator==(const CompareRowID& other) const {
        return pairId == other.pairId && pathsEqual(path, other.path);
    }
};

inline size_t qHash(const CompareRowID& row, size_t seed = 0) {
    return qHashMulti(seed, row.pairId, composedPath(row.path));
}

using CompareRowSet = QSet<CompareRowID>;

} // namespace ordel
