/*
 * Runs one find command over an SSH session and turns its streamed output into a filtered listing.
 * Both output channels feed one FindScanParser chunk by chunk, and progress is reported on the
 * way. When the stream has ended, the parser places find's error messages, and only then is the
 * result judged: it is either refused as a whole or returned together with the folders that could
 * not be read.
 */
#include "sftp/FindScan.h"

#include "model/LogService.h"
#include "sftp/FindCommand.h"
#include "sftp/FindScanParser.h"
#include "sftp/SFTPProviderError.h"
#include "sftp/SftpSession.h"

#include <algorithm>

namespace ordel {

namespace {

constexpr qsizetype progressStep = 1000;
constexpr qsizetype loggedIncompletePaths = 20;

/// The first paths in ascending order as a bracketed list of quoted texts, control characters escaped.
QString listedForLog(const PathSet& paths) {
    QStringList sorted(paths.values().begin(), paths.values().end());
    // Sorting before the cut makes the same set give the same log text, since a hash set has no
    // fixed order.
    std::sort(sorted.begin(), sorted.end());
    QStringList quoted;
    for (const QString& path : sorted.mid(0, loggedIncompletePaths)) {
        QString escaped;
        for (QChar c : path) {
            if (c == u'"' || c == u'\\')
                escaped += u'\\' + QString(c);
            else if (c.unicode() < 0x20)
                escaped += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
            else
                escaped += c;
        }
        quoted << u'"' + escaped + u'"';
    }
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

} // namespace

ScanResult findScan(SftpSession& session, const QByteArray& basePath, SymlinkMode mode,
                    const FilterEngine::ScanFilter& filter, const ScanProgressHandler& progress, std::stop_token stop) {
    const QByteArray command = findCommand(basePath, mode, findPruneClause(basePath, filter.excludes()));
    const QString category = QStringLiteral("SFTPProvider");
    LogService::log(QStringLiteral("SSH find command: ") + QString::fromUtf8(command), LogLevel::info, category);

    FindScanParser parser(findStartingPoint(basePath), mode, filter);
    qsizetype reported = 0;
    const auto reportEvery1000 = [&] {
        // Checked once per chunk, so a chunk that adds 2,500 entries gives one report, and the
        // next follows at 3,500 or more.
        if (qsizetype(parser.entries().size()) - reported >= progressStep) {
            reported = qsizetype(parser.entries().size());
            if (progress)
                progress(parser.count());
        }
    };
    session.streamCommand(command,
                          {[&](QByteArrayView chunk) {
                               parser.consumeOutput(chunk);
                               reportEvery1000();
                           },
                           [&](QByteArrayView chunk) {
                               parser.consumeError(chunk);
                               reportEvery1000();
                           }},
                          stop);
    // Has to run before incompletePaths is read below, because it adds the folders named on
    // standard error.
    parser.parseFindErrors();
    // A nonzero exit status alone does not end the scan: with at least one entry the listing is
    // kept and the gaps are passed on as incomplete paths.
    if (!parser.exitCode() || parser.isMalformed() || (*parser.exitCode() != 0 && parser.entries().empty()))
        throw SFTPProviderError::incompleteScan();

    if (!parser.incompletePaths().isEmpty())
        LogService::log(QStringLiteral("SSH find could not read: ") + listedForLog(parser.incompletePaths()),
                        LogLevel::error, category);
    if (progress)
        progress(parser.count());
    // Without includes nothing is pruned: the listing is handed over as it is.
    ScanResult result{filter.hasIncludes() ? filter.pruneDirectories(parser.entries()) : parser.takeEntries(),
                      parser.incompletePaths()};
    LogService::log(QStringLiteral("SSH find scan: %1 entries").arg(result.entries.size()), LogLevel::info, category);
    return result;
}

} // namespace ordel
