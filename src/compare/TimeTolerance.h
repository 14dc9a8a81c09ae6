#pragma once

#include <QDateTime>

#include <cstdlib>

namespace ordel {

/// Two modification times count as equal when at most this far apart, limit included.
inline constexpr qint64 kTimeToleranceMSecs = 2000;

inline bool sameModificationTime(const QDateTime& a, const QDateTime& b) {
    return std::abs(a.msecsTo(b)) <= kTimeToleranceMSecs;
}

} // namespace ordel
