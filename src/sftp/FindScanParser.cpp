/*
 * Turns the byte stream of a remote find into file entries while it arrives, then places find's
 * complaints in the tree. Output is cut at NUL bytes into fields, and a full set of fields is
 * checked, filtered and tested for a second spelling before it becomes an entry. Filter verdicts
 * are remembered per folder, so a folder's record has to come before the records inside it. Error
 * messages are matched against the folders listed and need the exit code, so they are handled
 * after the last chunk.
 */
#include "sftp/FindScanParser.h"

#include "platform/FileNameCodec.h"

#include <QRegularExpression>

#include <cstring>

namespace ordel {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// An optional sign, then one or more digits, and nothing else.
bool isDecimalInteger(QByteArrayView text) {
    qsizetype i = (!text.isEmpty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    // Reached with an empty text as well as with a lone sign; both are refused.
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (!isDigit(text[i]))
            return false;
    return true;
}

/// Digits only, as a 64-bit value; none when it does not fit.
std::optional<qint64> parseDigits(QByteArrayView digits) {
    qint64 value = 0;
    // The caller must have checked that these are digits, since any other byte would be added in
    // as a wrong value.
    for (char c : digits)
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c - '0', &value))
            return std::nullopt;
    return value;
}

std::optional<qint64> parseSize(QByteArrayView field) {
    if (!isDecimalInteger(field))
        return std::nullopt;
    const bool negative = field.front() == '-';
    // The sign is cut off before parsing, so "-42" is read as 42 and negated, while a leading "+"
    // simply disappears.
    const std::optional<qint64> magnitude = parseDigits(isDigit(field.front()) ? field : field.sliced(1));
    if (!magnitude)
        return std::nullopt;
    return negative ? -*magnitude : *magnitude;
}

/// find's "%T@": seconds since 1970 with a fraction, read exactly to the millisecond.
std::optional<QDateTime> parseTime(QByteArrayView field) {
    const bool negative = field.startsWith('-');
    QByteArrayView digits = (negative || field.startsWith('+')) ? field.sliced(1) : field;
    const qsizetype point = digits.indexOf('.');
    const QByteArrayView whole = point < 0 ? digits : digits.first(point);
    const QByteArrayView fraction = point < 0 ? QByteArrayView() : digits.sliced(point + 1);
    // At most 15 digits keep the seconds times 1000 below 10^18, which fits in 64 bits, so the
    // parseDigits result below can be used unchecked. A point with nothing behind it is refused.
    if (whole.isEmpty() || whole.size() > 15 || (point >= 0 && fraction.isEmpty()))
        return std::nullopt;
    for (char c : whole)
        if (!isDigit(c))
            return std::nullopt;
    qint64 millis = *parseDigits(whole) * 1000;
    // The first three decimals weigh 100, 10 and 1; after that the scale is 0 and a digit matters
    // only by not being zero.
    qint64 scale = 100;
    bool belowMillisecond = false;
    for (char c : fraction) {
        if (!isDigit(c))
            return std::nullopt;
        if (scale > 0)
            millis += (c - '0') * scale;
        else if (c != '0')
            belowMillisecond = true;
        scale /= 10;
    }
    // Floor, so that a time before 1970 lands on the same millisecond as a local stat.
    if (negative)
        millis = -millis - (belowMillisecond ? 1 : 0);
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
}

/// find's "%m": permission bits in octal that fit 16 bits.
std::optional<quint16> parseMode(QByteArrayView field) {
    if (field.isEmpty() || field.size() > 6)
        return std::nullopt;
    quint32 value = 0;
    for (char c : field) {
        if (c < '0' || c > '7')
            return std::nullopt;
        value = value * 8 + quint32(c - '0');
    }
    // Six octal digits can exceed 16 bits: "177777" is 65535 and passes, "200000" is 65536 and
    // does not.
    return value <= 0xFFFF ? std::optional(quint16(value)) : std::nullopt;
}

QString collapsedSlashes(QString path) {
    static const QRegularExpression runs(QStringLiteral("/{2,}"));
    return path.replace(runs, QStringLiteral("/"));
}

/// The bytes of a quoted message path up to its closing apostrophe, escapes resolved.
std::optional<QByteArray> unescapedQuotedPath(QByteArrayView text) {
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'')
            return bytes;
        if (c != '\\') {
            bytes.append(c);
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        const char escaped = text[i];
        if (escaped >= '0' && escaped <= '7') {
            int value = 0;
            qsizetype digits = 0;
            // Up to three octal digits form one byte, so \303\251 becomes the two bytes C3 A9, the
            // UTF-8 form of "é". A value such as \400 is 256, no byte, and fails the whole path.
            for (; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++digits, ++i)
                value = value * 8 + (text[i] - '0');
            // The digit loop has already moved past the last digit; stepping back lets the outer
            // loop's increment land on the next character.
            --i;
            if (value > 255)
                return std::nullopt;
            bytes.append(char(value));
            continue;
        }
        static constexpr char letters[] = "abfnrtv";
        static constexpr char controls[] = {7, 8, 12, 10, 13, 9, 11};
        // strchr also finds the terminating zero of the table, so a NUL after the backslash needs
        // the extra test to be taken as itself. An escaped character without an entry, such as an
        // apostrophe or a backslash, stands for itself too.
        const char* letter = std::strchr(letters, escaped);
        bytes.append(letter && escaped ? controls[letter - letters] : escaped);
    }
    // The text ended before the closing apostrophe, so the path may be cut short and is not used.
    return std::nullopt;
}

} // namespace

// A record holds type, size, time, mode and path, which makes five fields. Follow mode puts a flag
// in front, and asLink mode puts the link target between mode and path, so either has six and the
// path stays last.
FindScanParser::FindScanParser(QByteArray basePath, SymlinkMode mode, FilterEngine::ScanFilter filter)
    : basePath_(std::move(basePath)), hasLinkField_(mode == SymlinkMode::asLink),
      hasFollowFlag_(mode == SymlinkMode::follow),
      fieldsPerRecord_(5 + (hasLinkField_ ? 1 : 0) + (hasFollowFlag_ ? 1 : 0)), filter_(std::move(filter)) {
    fields_.resize(size_t(fieldsPerRecord_));
}

void FindScanParser::consumeOutput(QByteArrayView chunk) {
    qsizetype position = 0;
    // Once the end marker has set the exit code, whatever still arrives is ignored.
    while (!exitCode_ && position < chunk.size()) {
        QByteArray& field = fields_[size_t(fieldCount_)];
        const void* nul = std::memchr(chunk.data() + position, 0, size_t(chunk.size() - position));
        // No terminator yet: the piece stays in the field and the next chunk is appended to it.
        // "12" followed by "34" and a NUL gives the field "1234".
        if (!nul) {
            field.append(chunk.sliced(position));
            return;
        }
        const qsizetype end = static_cast<const char*>(nul) - chunk.data();
        field.append(chunk.sliced(position, end - position));
        position = end + 1;
        endField();
    }
}

void FindScanParser::endField() {
    const QByteArray& field = fields_[size_t(fieldCount_)];
    // The marker counts only where a record would begin, so a file name that starts with the same
    // text is not mistaken for it. If no number follows it, the field is treated as ordinary data.
    if (fieldCount_ == 0 && field.startsWith(endMarker)) {
        const QByteArrayView status = QByteArrayView(field).sliced(endMarker.size());
        bool ok = false;
        const int code = isDecimalInteger(status) ? status.toByteArray().toInt(&ok) : 0;
        if (ok) {
            exitCode_ = code;
            return;
        }
    }
    if (++fieldCount_ < fieldsPerRecord_)
        return;
    parseRecord();
    for (QByteArray& done : fields_)
        done.resize(0); // keeps the buffer for the next record
    fieldCount_ = 0;
}

void FindScanParser::parseRecord() {
    qsizetype next = 0;
    bool isLink = false;
    if (hasFollowFlag_) {
        const QByteArray& flag = fields_[next++];
        if (flag != "L" && flag != "-") {
            isMalformed_ = true;
            return;
        }
        isLink = flag == "L";
    }
    // The path is read first, because a name that cannot be placed is handled before the other
    // fields are judged.
    const QByteArray& rawField = fields_.back();
    // Names travel as bytes: one that is not UTF-8 keeps them as raw-byte characters.
    const QString decoded = decodeFileName(rawField);
    if (decoded.isEmpty()) {
        // The empty path stands for the base folder. The record is dropped and the listing marked
        // incomplete at its top, but the scan goes on.
        incompletePaths_.insert(QString());
        return;
    }
    // An ASCII name is its own composed form, so the conversion can be skipped.
    const bool asciiName = isAscii(decoded);
    const QString relPath = asciiName ? decoded : composedPath(decoded);

    const QByteArray& typeField = fields_[next++];
    // A type field that is not exactly one character becomes '?', which the check below refuses.
    const char type = typeField.size() == 1 ? typeField[0] : '?';
    const std::optional<qint64> size = parseSize(fields_[next++]);
    const std::optional<QDateTime> time = parseTime(fields_[next++]);
    const std::optional<quint16> mode = parseMode(fields_[next++]);
    // Later records are still read after this; findScan looks at the flag when the stream has
    // ended and then refuses the whole listing.
    if ((type != 'f' && type != 'd' && type != 'l') || !size || !time || !mode) {
        isMalformed_ = true;
        return;
    }
    // Noted before the filter is asked, so that an error message about a filtered-out folder can
    // still be placed.
    if (type == 'd')
        listedDirs_.insert(relPath);
    if (type == 'l')
        isLink = true;
    const qsizetype slash = relPath.lastIndexOf(u'/');
    // For "a/b/c" the parent is "a/b"; a name without a slash gives -1, raised to 0, and so the
    // empty path of the base folder.
    const FolderVerdict& folder = verdictFor(QStringView(relPath).first(std::max<qsizetype>(slash, 0)));
    if (!acceptedByFilter(relPath, folder, type))
        return;
    // Two names on the server would share one relative path. The later one is left out and its
    // folder marked incomplete, so that the gap is visible to the caller.
    if (!isFirstSpelling(relPath, decoded, asciiName)) {
        incompletePaths_.insert(folder.path);
        return;
    }

    FileEntry entry;
    entry.relativePath = relPath;
    entry.isDirectory = type == 'd';
    entry.isSymlink = isLink;
    // A link recorded as a link has size 0 in every backend; find would give its own length.
    entry.size = entry.isDirectory || type == 'l' ? 0 : *size;
    entry.modificationDate = *time;
    // A mode of 0 leaves the permissions unset.
    if (*mode != 0)
        entry.permissions = *mode;
    // In this mode next has moved past type, size, time and mode and points at the link target.
    if (hasLinkField_ && type == 'l')
        entry.symlinkTarget = decodeFileName(fields_[next]);
    // The name as found on the server is kept only where composing changed it.
    if (!asciiName && decoded != relPath)
        entry.diskPath = decoded;
    ++(entry.isDirectory ? count_.folders : count_.files);
    entries_.push_back(std::move(entry));
}

const FindScanParser::FolderVerdict& FindScanParser::verdictFor(QStringView parent) {
    // Records come folder by folder: most look up the folder of the record before them.
    if (folder_.known && folder_.path == parent)
        return folder_;
    folder_.path = parent.toString();
    folder_.skipped = skippedDirs_.contains(folder_.path);
    const auto inside = insideIncludeByDir_.constFind(folder_.path);
    // A folder without a stored verdict, such as the base folder, counts as inside the includes
    // exactly when there are none.
    folder_.insideInclude = inside != insideIncludeByDir_.cend() ? *inside : !filter_.hasIncludes();
    folder_.known = true;
    return folder_;
}

bool FindScanParser::acceptedByFilter(const QString& relPath, const FolderVerdict& folder, char type) {
    if (type == 'd')
        folder_.known = false; // a folder record changes what the records inside it find
    // The skip is handed down one level at a time: each folder inside a skipped one is added too,
    // so its own contents are recognised later.
    if (folder.skipped) {
        if (type == 'd')
            skippedDirs_.insert(relPath);
        return false;
    }
    if (type == 'd') {
        // Being inside an include is inherited. A folder outside is still kept while an include
        // may lie below it, because its contents would otherwise be skipped with it.
        const bool insideHere = folder.insideInclude || filter_.directoryMatchesInclude(relPath);
        if (filter_.isDirectoryExcluded(relPath) || !filter_.mayContainIncludes(relPath, insideHere)) {
            skippedDirs_.insert(relPath);
            return false;
        }
        insideIncludeByDir_.insert(relPath, insideHere);
        return true;
    }
    // Links are tested against the excludes alone; the includes are not asked.
    if (type == 'l')
        return !filter_.isFileExcluded(relPath);
    return !filter_.isOutsideIncludes(relPath, folder.insideInclude) && !filter_.isFileExcluded(relPath);
}

// Decides by order of arrival. If "K" was accepted and a Kelvin sign follows, the gathered ASCII
// paths hold "K" and the second is refused. In the opposite order the Kelvin spelling is stored
// under "K", and the plain "K" finds it there.
bool FindScanParser::isFirstSpelling(const QString& relPath, const QString& spelling, bool asciiSpelling) {
    if (asciiSpelling) {
        if (otherSpellings_.contains(relPath))
            return false;
        if (gathersAsciiPaths_)
            asciiPaths_.insert(relPath);
        return true;
    }
    if (const auto known = otherSpellings_.constFind(relPath); known != otherSpellings_.cend())
        return *known == spelling; // the very same spelling again is accepted again
    if (isAscii(relPath)) {
        if (!gathersAsciiPaths_) {
            // The ASCII paths accepted so far are collected once from the entries; from then on
            // the ASCII branch above adds each new one.
            for (const FileEntry& entry : entries_)
                if (isAscii(entry.relativePath))
                    asciiPaths_.insert(entry.relativePath);
            gathersAsciiPaths_ = true;
        }
        if (asciiPaths_.contains(relPath))
            return false;
    }
    otherSpellings_.insert(relPath, spelling);
    return true;
}

void FindScanParser::parseFindErrors() {
    // With exit status 0 any messages are ignored, and without an end marker findScan refuses the
    // listing anyway.
    if (!exitCode_ || *exitCode_ == 0)
        return;
    QList<QByteArray> messages;
    for (const QByteArray& line : stderr_.split('\n'))
        if (line.startsWith("find: "))
            messages.append(line);
    // find failed without saying where, so the gap is put on the base folder.
    if (messages.isEmpty()) {
        incompletePaths_.insert(QString());
        return;
    }
    // Any status other than 1 marks the base folder as well, even if every message can be placed.
    bool unknown = *exitCode_ != 1;
    for (const QByteArray& line : messages) {
        const std::optional<QString> path = findErrorPath(line);
        if (!path) {
            unknown = true;
            continue;
        }
        const QString parent = parentPath(*path);
        // The nearest listed folder takes the blame. A message about "docs/a.txt" marks "docs" if
        // that was listed; if neither the path nor its parent is known, the base folder is marked.
        if (path->isEmpty() || listedDirs_.contains(*path))
            incompletePaths_.insert(*path);
        else if (parent.isEmpty() || listedDirs_.contains(parent))
            incompletePaths_.insert(parent);
        else
            unknown = true;
    }
    if (unknown)
        incompletePaths_.insert(QString());
}

std::optional<QString> FindScanParser::findErrorPath(QByteArrayView line) const {
    static constexpr QByteArrayView prefixes[] = {"find: '", "find: `", "find: File system loop detected; '",
                                                  "find: File system loop detected; `"};
    std::optional<QByteArray> bytes;
    for (QByteArrayView prefix : prefixes) {
        if (line.startsWith(prefix)) {
            bytes = unescapedQuotedPath(line.sliced(prefix.size()));
            break;
        }
    }
    if (!bytes)
        return std::nullopt;
    const QString path = collapsedSlashes(decodeFileName(*bytes));
    // Without its trailing slash the base "/" becomes empty, so "/etc" is still recognised as
    // lying below it and yields "etc".
    QByteArray base = basePath_;
    if (base.endsWith('/'))
        base.chop(1);
    const QString root = collapsedSlashes(decodeFileName(base));
    if (path == root || path == root + u'/')
        return QString();
    // The slash is part of the comparison so that "/data2/x" does not count as lying below
    // "/data".
    if (!path.startsWith(root + u'/'))
        return std::nullopt;
    QString rest = path.mid(root.size() + 1);
    if (rest.endsWith(u'/'))
        rest.chop(1);
    return composedPath(rest);
}

} // namespace ordel
