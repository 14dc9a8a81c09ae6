#pragma once
// Helpers of the rclone view tests: a loaded application state, waiting for sheets, and the
// remotes' keychain items.

#include "AppStateFixture.h"

#include "kit/SheetContainer.h"
#include "kit/testing/PointerInput.h"
#include "rclone/RcloneRemoteParameters.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace ordel::test {

/// The newest top-level sheet of that type; null when none is open.
template <typename Sheet>
Sheet* openSheet() {
    Sheet* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* sheet = qobject_cast<Sheet*>(widget); sheet && sheet->isVisible())
            found = sheet;
    return found;
}

template <typename Sheet>
Sheet* waitForSheet() {
    Sheet* sheet = nullptr;
    return QTest::qWaitFor([&sheet] { return (sheet = openSheet<Sheet>()) != nullptr; }, 5000) ? sheet : nullptr;
}

inline void typeInto(QWidget* root, const QString& objectName, const QString& text) {
    auto* field = root->findChild<QLineEdit*>(objectName);
    QVERIFY2(field, qPrintable(objectName));
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

inline RcloneParameters storedParameters(const RcloneRemote& remote) {
    return loadRemoteParameters(remote);
}

/// The configured remote of that name.
inline std::optional<RcloneRemote> remoteNamed(const AppState& state, const QString& name) {
    for (const RcloneRemote& remote : state.config().rcloneRemotes)
        if (remote.name == name)
            return remote;
    return std::nullopt;
}

/// Adds a remote through the state, as a finished editor would, and waits for it.
inline RcloneRemote addRemote(AppState& state, const QString& name, const QString& type,
                              const RcloneParameters& parameters) {
    const RcloneRemote remote{QUuid::createUuid(), name, type};
    bool done = false;
    state.saveRcloneRemote(remote, parameters, &state, [&done](const std::optional<QString>& error) {
        if (error)
            qWarning() << *error;
        done = true;
    });
    if (!QTest::qWaitFor([&done] { return done; }, 5000))
        qWarning() << "the remote" << name << "was not saved in time";
    return remote;
}

} // namespace ordel::test
