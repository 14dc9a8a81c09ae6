#pragma once

#include "compare/BaselineRecord.h"

#include <QByteArrayView>
#include <QIODevice>
#include <QStringList>

#include <optional>

namespace ordel::BaselineFile {

// The two-way memory's file form: one line of JSON,
// {"endpoints":[source, target],"records":{path:{"size":…,"sourceDate":…,"targetDate":…,"isDirectory":…},…}},
// dates in seconds since 1970 as the shortest number that reads back the same.
// Both directions work in one pass over the bytes: memories hold a million records.

struct Contents {
    QStringList endpoints;
    BaselineRecords records;
};

/// Writes the memory to `out`; false when a write failed.
bool write(QIODevice& out, const QStringList& endpoints, const BaselineRecords& records);

/// The memory in `data`; none when it is not JSON of that form (members it does not know
/// are passed over).
std::optional<Contents> read(QByteArrayView data);

/// A number as the memory writes it: the shortest digits that read back the same, in fixed
/// notation unless the exponent form is shorter.
QByteArray shortestNumber(double value);

} // namespace ordel::BaselineFile
