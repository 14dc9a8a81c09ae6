/*
 * The signal handler writes the signal's number into pipeEnds, and drain, run by the socket
 * notifier, emits one quitRequested per byte. The pipe lives at file scope because the handler is
 * given no object; it is created before the handlers are installed and closed after they are
 * removed.
 */
#include "platform/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ordel {

namespace {

int pipeEnds[2] = {-1, -1};

extern "C" void onQuitSignal(int signalNumber) {
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

void install(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::drain);
    install(SIGTERM, onQuitSignal);
    install(SIGINT, onQuitSignal);
}

QuitSignals::~QuitSignals() {
    if (!notifier_)
        return;
    install(SIGTERM, SIG_DFL);
    install(SIGINT, SIG_DFL);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void QuitSignals::drain() {
    unsigned char byte = 0;
    // The read end is non-blocking, so an empty pipe ends the loop instead of hanging the event
    // loop.
    while (::read(pipeEnds[0], &byte, 1) == 1)
        emit quitRequested(byte);
}

} // namespace ordel
