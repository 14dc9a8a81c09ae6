#include "platform/LauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace ordel {

void LauncherEntry::update(double fraction, bool finished, int count) {
    const std::optional<int> badge = count >= 1 ? std::optional<int>(count) : std::nullopt;
    bool changed = badge != shownCount_;
    shownCount_ = badge;
    if (finished) {
        changed = changed || shownPercent_.has_value();
        shownPercent_.reset();
    } else {
        // Truncation: 0.999 shows 99 %, so the bar reaches its end only when the work has.
        const int percent = int(std::trunc(std::clamp(fraction, 0.0, 1.0) * 100));
        changed = changed || shownPercent_ != percent;
        shownPercent_ = percent;
    }
    if (changed)
        send();
}

void LauncherEntry::send() const {
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), shownPercent_.value_or(0) / 100.0);
    properties.insert(QStringLiteral("progress-visible"), shownPercent_.has_value());
    properties.insert(QStringLiteral("count"), qint64(shownCount_.value_or(0)));
    properties.insert(QStringLiteral("count-visible"), shownCount_.has_value());
    signal << QString::fromLatin1(kApplicationUri) << properties;
    // Sending a signal never waits for an answer; without a session bus nothing is shown.
    QDBusConnection::sessionBus().send(signal);
}

} // namespace ordel
