#pragma once

#include <QHashFunctions>
#include <QString>

namespace ordel {

/// One line of the run log shown in a compare or sync window; never persisted.
struct LogLine {
    enum class Kind { info, copied, deleted, created, link, warning, error };

    QString text;
    Kind kind = Kind::info;

    bool operator==(const LogLine&) const = default;
    friend size_t qHash(const LogLine& line, size_t seed = 0) { return qHashMulti(seed, line.text, int(line.kind)); }
};

} // namespace ordel
