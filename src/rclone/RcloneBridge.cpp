/*
 * Carries calls from the app to the rclone library and turns its C strings, status numbers and
 * JSON into Qt values and `RcloneError`. Most entry points first pass `ensureRcloneInitialized`,
 * which loads the library and runs its set-up once, then send a request and take over the returned
 * string. `rcloneCall` is the path for calls that may have to be stopped: it starts a call, waits
 * for it by handle and can cancel it from another thread. The raw `rcloneRequest` skips the
 * set-up, because the set-up itself is built on it.
 */
#include "rclone/RcloneBridge.h"

#include "model/Cancellation.h"
#include "rclone/RcloneError.h"
#include "rclone/RcloneLibrary.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <mutex>

namespace ordel {

namespace {

// Runs inside `std::call_once`, so it may use only `rcloneRequest` here. `rcloneRequestObject` and
// `rcloneCall` would enter `ensureRcloneInitialized` again and deadlock.
void initializeRclone() {
    RcloneLibrary::get().initialize();
    rcloneRequest(QStringLiteral("options/set"), R"({"main":{"AskPassword":false,"LogLevel":"CRITICAL"}})");
    // Remotes reach the library only as connection strings, never from a configuration file.
    rcloneRequest(QStringLiteral("config/setpath"), R"({"path":"/dev/null"})");
}

/// Invalid UTF-8 is repaired both ways.
QByteArray repairedUtf8(const QByteArray& text) { return QString::fromUtf8(text).toUtf8(); }

// The output string belongs to the library; `take` copies and releases it, so each result may be
// passed here only once.
RcloneReply replyOf(const RcloneRPCResult& result) {
    return {result.status, RcloneLibrary::get().take(result.output).toUtf8()};
}

} // namespace

RcloneError rcloneCallError(const QString& method, const RcloneReply& reply) {
    const QJsonValue error = QJsonDocument::fromJson(reply.output).object().value(QLatin1String("error"));
    // Output that is not JSON, or has no "error" string, falls through to the general text, such
    // as "rclone operations/list: status 500".
    if (error.isString())
        return RcloneError(error.toString(), reply.status);
    return RcloneError(QStringLiteral("rclone %1: status %2").arg(method).arg(reply.status), reply.status);
}

void ensureRcloneInitialized() {
    static std::once_flag once;
    // A failed load throws here and is tried again next time; the library's own set-up runs once.
    RcloneLibrary::get();
    std::call_once(once, initializeRclone);
}

RcloneReply rcloneRequest(const QString& method, const QByteArray& input) {
    // The temporary byte arrays live until the end of this full expression, so the pointers stay
    // valid throughout the call.
    return replyOf(RcloneLibrary::get().rpc(method.toUtf8().constData(), repairedUtf8(input).constData()));
}

RcloneReply rcloneRequestObject(const QString& method, const QJsonObject& input) {
    ensureRcloneInitialized();
    return rcloneRequest(method, QJsonDocument(input).toJson(QJsonDocument::Compact));
}

QByteArray rcloneCall(const QString& method, const QByteArray& input, const std::stop_token& stop) {
    ensureRcloneInitialized();
    // A run that was stopped earlier ends here, before any call is started in the library.
    throwIfCancelled(stop);
    const RcloneLibrary& library = RcloneLibrary::get();
    const int64_t handle = library.callStart(method.toUtf8().constData(), repairedUtf8(input).constData());
    RcloneReply reply;
    {
        // If the stop request came after the check above, the callback runs at once in this
        // constructor. The inner scope ends the registration as soon as the wait is over; its
        // destructor waits for a callback running on another thread, so no cancel for this handle
        // is issued later.
        const std::stop_callback interrupt(stop, [&] { library.cancel(handle); });
        reply = replyOf(library.callWait(handle));
    }
    // A call cut short by a stop request must never look like an ordinary failure.
    throwIfCancelled(stop);
    if (reply.status == 200)
        return reply.output;
    throw rcloneCallError(method, reply);
}

void checkRcloneError(char* error) {
    if (!error)
        return;
    throw RcloneError(RcloneLibrary::get().take(error), 500);
}

QString obscureSecret(const QString& clear) {
    // `rcloneRequestObject` hands back the status instead of throwing, which lets this function
    // replace the library's message with its own. `rcloneCall` would throw that message.
    const RcloneReply reply = rcloneRequestObject(QStringLiteral("core/obscure"), {{QStringLiteral("clear"), clear}});
    const QJsonValue obscured = QJsonDocument::fromJson(reply.output).object().value(QLatin1String("obscured"));
    // The library's own text could echo the secret: it is never shown.
    if (reply.status != 200 || !obscured.isString())
        throw RcloneError(QStringLiteral("rclone could not obscure a password"), 500);
    return obscured.toString();
}

const QSet<QString>& rcloneBackendTypes() {
    // The build decides which backends exist; a failed first answer is asked again next time.
    static const QSet<QString> types = [] {
        QSet<QString> names;
        const QJsonDocument reply = QJsonDocument::fromJson(rcloneCall(QStringLiteral("ordel/backends"), "{}"));
        for (const QJsonValue name : reply.object().value(QLatin1String("types")).toArray())
            names.insert(name.toString());
        return names;
    }();
    return types;
}

RcloneConfig readRcloneConfig(const QString& path, const QString& password) {
    ensureRcloneInitialized();
    const RcloneLibrary& library = RcloneLibrary::get();
    char* json = nullptr;
    checkRcloneError(library.readConfig(path.toUtf8().constData(), password.toUtf8().constData(), &json));
    // No error and no text means there is nothing to read, which counts as an empty configuration.
    if (!json)
        return {};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(library.take(json).toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw RcloneError(QStringLiteral("rclone configuration: ") + parseError.errorString(), 500);
    RcloneConfig config;
    const QJsonObject sections = document.object();
    for (auto section = sections.begin(); section != sections.end(); ++section) {
        // The subscript creates the section even when it holds no keys, so an empty section still
        // appears in the result.
        QMap<QString, QString>& keys = config[section.key()];
        const QJsonObject values = section.value().toObject();
        for (auto value = values.begin(); value != values.end(); ++value)
            keys.insert(value.key(), value.value().toString());
    }
    return config;
}

} // namespace ordel
