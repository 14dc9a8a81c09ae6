/*
 * Turns an rclone configuration file into a name-sorted list of remotes for import.
 * `parseRcloneConfig` checks that the file is there, refuses an encryption marker it does not
 * know, has the bridge read the file with the password and hands the sections to `candidatesOf`.
 * `encryption` looks only at the file's text and takes no password, so it can run before one is
 * known. Nothing is kept between calls.
 */
#include "app/RcloneConfigImport.h"

#include "model/Texts.h"
#include "rclone/RcloneBridge.h"
#include "rclone/RcloneError.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace ordel {

namespace {

const QString kMarker = QStringLiteral("RCLONE_ENCRYPT_V0:");
const QString kMarkerPrefix = QStringLiteral("RCLONE_ENCRYPT_");

/// Blanks, tabs and the carriage return of a CRLF line end.
QString trimmedLine(QStringView line) {
    auto isBlank = [](QChar c) { return c == u'\t' || c == u'\r' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0, end = line.size();
    while (begin < end && isBlank(line[begin]))
        ++begin;
    while (end > begin && isBlank(line[end - 1]))
        --end;
    return line.mid(begin, end - begin).toString();
}

} // namespace

bool standardNameLess(const QString& a, const QString& b) {
    // Runs of digits compare by value, everything else letter by letter without case.
    qsizetype i = 0, j = 0;
    // `disk2` sorts before `disk10`: the letters match pairwise, then the runs 2 and 10 compare as
    // numbers.
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype startA = i, startB = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            QStringView runA = QStringView(a).mid(startA, i - startA), runB = QStringView(b).mid(startB, j - startB);
            // Leading zeros add no value, but one digit stays, so `000` compares as 0.
            while (runA.size() > 1 && runA.front() == u'0')
                runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == u'0')
                runB = runB.mid(1);
            // With the zeros gone the longer run is the larger number. Nothing is converted to an
            // integer, so long runs cannot overflow.
            if (runA.size() != runB.size())
                return runA.size() < runB.size();
            if (const int order = runA.compare(runB); order != 0)
                return order < 0;
            // Both indexes already stand behind their runs, so `a01b` and `a1c` are decided by the
            // last letter.
            continue;
        }
        const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
        if (x != y)
            return QString::localeAwareCompare(QString(x), QString(y)) < 0;
        ++i;
        ++j;
    }
    // The name with less left sorts first, as `disk` before `disk1`. `a1` and `a01` both end here
    // with nothing left and tie.
    return a.size() - i < b.size() - j;
}

namespace RcloneConfigImport {

Encryption encryption(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Encryption::plain;
    const QByteArray bytes = file.readAll();
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return Encryption::plain;
    for (const QStringView piece : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        const QString line = trimmedLine(piece);
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        // The whole line must match; the shared prefix with anything else behind it is
        // unsupported.
        if (line == kMarker)
            return Encryption::encrypted;
        // The first line with content decides, so a marker further down has no effect.
        return line.startsWith(kMarkerPrefix) ? Encryption::unsupported : Encryption::plain;
    }
    return Encryption::plain;
}

std::vector<Candidate> candidatesOf(const RcloneConfig& config) {
    std::vector<Candidate> candidates;
    for (auto section = config.begin(); section != config.end(); ++section) {
        const QString type = section->value(QStringLiteral("type"));
        if (type.isEmpty())
            continue;
        RcloneParameters parameters = *section;
        parameters.remove(QStringLiteral("type"));
        candidates.push_back({section.key(), type, parameters});
    }
    // Names that tie keep the order in which the configuration lists them.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return standardNameLess(a.name, b.name); });
    return candidates;
}

std::vector<Candidate> parseRcloneConfig(const QString& path, const QString& password) {
    if (!QFileInfo(path).isFile())
        throw RcloneError(localized("rclone.import.missing %@", {path}));
    if (encryption(path) == Encryption::unsupported)
        throw RcloneError(localized("rclone.import.unsupported"));
    try {
        return candidatesOf(readRcloneConfig(path, password));
    } catch (const RcloneError& error) {
        // A failed decryption is recognised by this word in the message, case included; other
        // errors pass on unchanged.
        if (error.message.contains(QStringLiteral("decrypt")))
            throw RcloneError(localized("rclone.import.password.wrong"));
        throw;
    }
}

std::optional<QString> wrappedRemoteName(const RcloneParameters& parameters) {
    const QString remote = parameters.value(QStringLiteral("remote"));
    const qsizetype colon = remote.indexOf(u':');
    // `base:dir` gives `base`, while `:sftp:dir` and a plain local path give none.
    if (colon <= 0)
        return std::nullopt;
    return remote.left(colon);
}

} // namespace RcloneConfigImport

} // namespace ordel
