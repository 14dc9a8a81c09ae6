#pragma once

#include "compare/FileEntry.h"
#include "compare/FilterEngine.h"
#include "model/SyncOptions.h"
#include "providers/SyncProvider.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace ordel {

/// Reads the output of `findCommand` as it streams in: NUL-terminated fields forming records
/// of a fixed length, then the end marker with find's exit status. Afterwards it places
/// find's messages on standard error as incomplete folders. Used by one listing only.
class FindScanParser {
public:
    static constexpr QByteArrayView endMarker = "__ORDEL_FIND_EXIT__";

    /// `basePath`: the remote folder given to find, with or without a trailing "/".
    FindScanParser(QByteArray basePath, SymlinkMode mode, FilterEngine::ScanFilter filter);

    /// One chunk of standard output; fields and records may be split anywhere.
    void consumeOutput(QByteArrayView chunk);
    /// One chunk of standard error, kept for `parseFindErrors`.
    void consumeError(QByteArrayView chunk) { stderr_.append(chunk); }
    /// After the stream ended: turns find's messages into incomplete paths.
    void parseFindErrors();
    /// The relative path (NFC) named by one "find: '...'" message; none when it names no
    /// place below the base folder or cannot be decoded.
    std::optional<QString> findErrorPath(QByteArrayView line) const;

    const FileListing& entries() const { return entries_; }
    FileListing takeEntries() { return std::move(entries_); }
    ScanCount count() const { return count_; }
    std::optional<int> exitCode() const { return exitCode_; }
    const PathSet& incompletePaths() const { return incompletePaths_; }
    bool isMalformed() const { return isMalformed_; }
    const FilterEngine::ScanFilter& filter() const { return filter_; }

private:
    /// What the filter decided for one folder, kept while the records of that folder come.
    struct FolderVerdict {
        QString path;
        bool skipped = false;
        bool insideInclude = false;
        bool known = false;
    };

    void endField();
    void parseRecord();
    const FolderVerdict& verdictFor(QStringView parent);
    bool acceptedByFilter(const QString& relPath, const FolderVerdict& folder, char type);
    /// False when another spelling of `relPath` came first: two names that compose alike.
    bool isFirstSpelling(const QString& relPath, const QString& spelling, bool asciiSpelling);

    QByteArray basePath_;
    bool hasLinkField_;
    bool hasFollowFlag_;
    qsizetype fieldsPerRecord_;
    FilterEngine::ScanFilter filter_;
    FileListing entries_;
    ScanCount count_;
    std::optional<int> exitCode_;
    PathSet incompletePaths_;
    bool isMalformed_ = false;
    /// The fields of the record being read, the last one growing; their buffers are reused.
    std::vector<QByteArray> fields_;
    qsizetype fieldCount_ = 0;
    QByteArray stderr_;
    QSet<QString> skippedDirs_;
    QSet<QString> listedDirs_;
    QHash<QString, bool> insideIncludeByDir_;
    FolderVerdict folder_;
    /// Accepted paths spelled with other than ASCII, and their spelling. An ASCII spelling is
    /// the path itself, so only a spelling that composes to plain ASCII (a Kelvin sign for a K)
    /// needs the ASCII paths too: they are gathered from then on.
    QHash<QString, QString> otherSpellings_;
    QSet<QString> asciiPaths_;
    bool gathersAsciiPaths_ = false;
};

} // namespace ordel
