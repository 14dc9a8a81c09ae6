/*
 * Looks up display texts by key and fills in their values. The table is built from the embedded
 * JSON files on first use and only read afterwards. Both lookup functions end in fillIn, while
 * asSentence works on any text and needs no table.
 */
#include "model/Texts.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace ordel {

namespace {

QHash<QString, QString> loadTexts() {
    QHash<QString, QString> texts;
    const QDir folder(QStringLiteral(":/l10n/en"));
    // Sorting by name fixes the order of loading: when two files hold the same key, the later name
    // wins.
    for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Malformed JSON gives a null document, whose object is empty, so such a file adds no
        // texts.
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = object.begin(); it != object.end(); ++it)
            texts.insert(it.key(), it.value().toString());
    }
    return texts;
}

const QHash<QString, QString>& texts() {
    // A function-local static is initialized once, even when several threads ask for it first.
    static const QHash<QString, QString> table = loadTexts();
    return table;
}

QString fillIn(const QString& format, const QVariantList& values) {
    static const QString textSpecifier = QStringLiteral("%@");
    static const QString integerSpecifier = QStringLiteral("%lld");
    QString result;
    result.reserve(format.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size();) {
        const bool isText = QStringView(format).sliced(i).startsWith(textSpecifier);
        const bool isInteger = !isText && QStringView(format).sliced(i).startsWith(integerSpecifier);
        // Once the values run out, remaining specifiers are copied as they stand. Inserted values
        // are not scanned again, so a file name containing "%@" stays intact and takes no later
        // value.
        if ((isText || isInteger) && next < values.size()) {
            result += values.at(next++).toString();
            i += isText ? textSpecifier.size() : integerSpecifier.size();
        } else {
            result += format.at(i++);
        }
    }
    return result;
}

} // namespace

QString localized(const QString& key, const QVariantList& values) {
    return fillIn(texts().value(key, key), values);
}

QString localizedCount(const QString& key, qint64 count) {
    if (count == 1) {
        // The suffix goes before the first space: "x.count %lld" becomes "x.count.one %lld". A key
        // without a space gets it at the end.
        const qsizetype nameEnd = key.indexOf(QLatin1Char(' '));
        QString singular = key;
        singular.insert(nameEnd < 0 ? key.size() : nameEnd, QStringLiteral(".one"));
        if (texts().contains(singular))
            return fillIn(texts().value(singular), {count});
    }
    return localized(key, {count});
}

QString asSentence(const QString& text) {
    static const QString closers = QStringLiteral("\"')]\u201D\u2019\u00BB");
    static const QString stops = QStringLiteral(".?!\u2026");
    const QString trimmed = text.trimmed();
    qsizetype end = trimmed.size();
    // Steps back over closing marks to find the character that ends the sentence: for (done.) it
    // stops at the full stop and nothing is added, while (done) becomes (done).
    while (end > 0 && closers.contains(trimmed.at(end - 1)))
        --end;
    if (trimmed.isEmpty() || (end > 0 && stops.contains(trimmed.at(end - 1))))
        return trimmed;
    return trimmed + QLatin1Char('.');
}

} // namespace ordel
