#pragma once

#include <QObject>

class QSocketNotifier;

namespace ordel {

/// Turns SIGTERM and SIGINT into a Qt signal on the thread that created it: the handler only
/// writes one byte to a pipe, which a socket notifier reads in the event loop. One per process.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested(int signalNumber);

private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace ordel
