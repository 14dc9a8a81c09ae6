#pragma once

#include <QDateTime>

#include <cstdlib>

namespace ordel {

/// Two modification times count as equal when at most this far apart, limit included.
inline constexpr qint64 kTimeToleranceMSecs = 2000;

/// A missing date (an invalid QDateTime) equals only another missing one.
inline bool sameModificationTime(const QDateTime& a, const QDateTime& b) {
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return std::abs(a.msecsTo(b)) <= kTimeToleranceMSecs;
}

} // namespace ordel
