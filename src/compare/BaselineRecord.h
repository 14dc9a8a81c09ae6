#pragma once

#include "compare/RelativePath.h"

#include <QDateTime>

namespace ordel {

/// The two-way memory of one relative path: its state when the last two-way sync ended.
struct BaselineRecord {
    /// Bytes; 0 for a directory.
    qint64 size = 0;
    QDateTime sourceDate;
    QDateTime targetDate;
    bool isDirectory = false;

    bool operator==(const BaselineRecord&) const = default;
};

/// The memory of one pair, keyed by relative path.
using BaselineRecords = PathMap<BaselineRecord>;

} // namespace ordel
