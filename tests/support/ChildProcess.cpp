/*
 * Runs this executable again as a child process that learns its scene from an environment
 * variable. The child reports its progress through announce, and the parent follows it with
 * waitForLine.
 */
#include "ChildProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstdio>

namespace ordel::test {

std::unique_ptr<QProcess> startChild(const QString& scene, const QStringList& arguments) {
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildSceneVariable), scene);
    child->setProcessEnvironment(environment);
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(), arguments);
    child->waitForStarted();
    return child;
}

bool waitForLine(QProcess& child, const QByteArray& line, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Buffered lines are read before the deadline is looked at, so one that has already
        // arrived counts even then. Lines before the match are consumed.
        while (child.canReadLine())
            if (child.readLine().trimmed() == line)
                return true;
        if (deadline.hasExpired() || !child.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
}

void announce(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace ordel::test
