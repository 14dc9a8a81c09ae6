/*
 * Turns a raw library message into text that may be shown or logged. The constructor of
 * `RcloneError` sends each message through the same steps: cut to a fixed length, replace the
 * parts that may carry credentials, and swap the name-too-long marker for a localized sentence.
 * The patterns are shared by all errors and do not change after they are built.
 */
#include "rclone/RcloneError.h"

#include "model/Texts.h"

#include <QRegularExpression>

#include <array>

namespace ordel {

namespace {

constexpr qsizetype kMessageLimit = 16384;

struct Redaction {
    QRegularExpression pattern;
    QString replacement;
};

// Built on first use and kept, so the patterns are not constructed again for each error. They run
// in table order, each on the result of the one before; the third, for example, turns
// "user:pw@host" into "***@host".
const std::array<Redaction, 6>& redactions() {
    static const std::array<Redaction, 6> table{{
        // A connection string, with an optional backslash and double quote before it.
        {QRegularExpression(QStringLiteral(R"re(\\?"?:[^"\\,\n]*,[^"\\=\n]*='(?:\\.|[^"\\]++)*+"?)re")),
         QStringLiteral("remote")},
        // A URL that failed to parse, and everything after it.
        {QRegularExpression(QStringLiteral(R"re((?s)(^|: )parse "(?:\\.|[^"\\]++)*+".*)re")),
         QStringLiteral("\\1invalid URL")},
        // The user and password part of a URL.
        {QRegularExpression(QStringLiteral(R"re((?<![^\s"'`/:@])[^\s"'`/:@]++:[^\s"'`/@]++@)re")),
         QStringLiteral("***@")},
        {QRegularExpression(QStringLiteral(R"re((?s)(failed to get bearer token) using .*)re")), QStringLiteral("\\1")},
        {QRegularExpression(QStringLiteral(R"re((?s)(could not parse line):.*)re")), QStringLiteral("\\1")},
        {QRegularExpression(QStringLiteral(R"re((?s)(couldn't parse config item "[^"]*") = .*)re")),
         QStringLiteral("\\1")},
    }};
    return table;
}

QString cutToLimit(const QString& text) {
    if (text.size() <= kMessageLimit)
        return text;
    QString cut = text.left(kMessageLimit);
    // The cut can fall between the two halves of a surrogate pair. The orphaned first half is
    // replaced in place, so the text stays valid and keeps its length.
    if (cut.back().isHighSurrogate())
        cut.back() = QChar::ReplacementCharacter;
    return cut;
}

} // namespace

QString sanitizeRcloneMessage(const QString& text) {
    // Cutting comes first, so the patterns run over a bounded amount of text.
    QString result = cutToLimit(text);
    for (const Redaction& redaction : redactions())
        result.replace(redaction.pattern, redaction.replacement);
    return result;
}

namespace {

QString shownMessage(const QString& text) {
    const QString sanitized = sanitizeRcloneMessage(text);
    // The marker counts only when it is the whole message; inside a longer text it is left as it
    // is.
    if (sanitized == QLatin1String("ordel:nameTooLong"))
        return localized("rclone.nameTooLong");
    return sanitized;
}

} // namespace

// The base class is constructed before the members, so `description()` already holds the cleaned
// text when `message` copies it.
RcloneError::RcloneError(const QString& text, int status)
    : Error(shownMessage(text)), message(description()), status(status) {}

} // namespace ordel
