#pragma once

// Telling when a thread is held in a blocking call, so that a test of a cancel that frees such a
// call cancels while the call blocks rather than before it begins.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>

#include <sys/types.h>
#include <unistd.h>

namespace ordel::test {

/// The progress of a thread making one call after another: the thread calls `begin()` before its
/// first call and `returned()` after each. `isHeld()` holds once the thread sleeps in the kernel
/// and no call has returned since the previous look.
class CallProgress {
public:
    void begin() { thread_ = gettid(); }
    void returned() { ++returns_; }

    bool isHeld() {
        const pid_t thread = thread_;
        const int returns = returns_;
        const bool held = thread != 0 && returns == returnsAtLastLook_ && sleeps(thread);
        returnsAtLastLook_ = returns;
        return held;
    }

private:
    static bool sleeps(pid_t thread) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // The state follows the command name in parentheses, which may hold spaces itself.
        const QByteArray line = stat.readAll();
        const qsizetype nameEnd = line.lastIndexOf(')');
        return nameEnd > 0 && line.mid(nameEnd + 2, 1) == "S";
    }

    std::atomic<pid_t> thread_ = 0;
    std::atomic<int> returns_ = 0;
    int returnsAtLastLook_ = -1;
};

} // namespace ordel::test
