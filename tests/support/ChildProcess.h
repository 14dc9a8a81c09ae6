#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <memory>

namespace ordel::test {

/// The environment variable that makes a test executable run one scene as a second process
/// instead of its tests (ORDEL_TEST_MAIN_WITH_CHILD in TestMain.h).
inline constexpr char kChildSceneVariable[] = "ORDEL_TEST_CHILD";

/// This test's own executable started again to play `scene`, its output read by the caller.
std::unique_ptr<QProcess> startChild(const QString& scene, const QStringList& arguments = {});

/// Waits until the child has written `line` as a line of its own; false when it ends or
/// `timeoutMs` passes first.
bool waitForLine(QProcess& child, const QByteArray& line, int timeoutMs);

/// Writes `line` to the standard output at once, for the test that started this process.
void announce(const char* line);

} // namespace ordel::test
