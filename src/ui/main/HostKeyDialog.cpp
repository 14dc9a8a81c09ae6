/*
 * Asks the user on the UI thread whether to accept a server's host key while the connecting worker
 * waits. The worker queues a call that builds and opens the dialog, then sleeps on a PendingAnswer
 * that both threads share. A button click, the dialog's destruction or a stop request settles the
 * answer, and the first of these to arrive stands. Without an application object, or when called
 * on the UI thread, the answer is refusal.
 */
#include "ui/main/HostKeyDialog.h"

#include "model/Texts.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace ordel {

HostKeyDialog::HostKeyDialog(const HostKeyPrompt& prompt, QWidget* parent) : QMessageBox(parent) {
    setObjectName(QStringLiteral("hostKeyDialog"));
    const QString host = prompt.hostLabel();
    setIcon(prompt.changed ? QMessageBox::Critical : QMessageBox::Warning);
    setWindowTitle(host);
    if (prompt.changed) {
        setText(localized("hostkey.changed.title %@", {host}));
        setInformativeText(localized("hostkey.changed.message %@", {prompt.fingerprint}));
    } else {
        setText(localized("hostkey.unknown.title %@", {host}));
        setInformativeText(localized("hostkey.unknown.message %@", {prompt.fingerprint}));
    }
    // Host, port and fingerprint spelled out, so they can be compared with what the server's owner gives.
    setDetailedText(prompt.host + QLatin1Char('\n') + localized("hostkey.port %lld", {qint64(prompt.port)})
                    + QLatin1Char('\n') + prompt.fingerprint);
    refuse_ = addButton(localized(prompt.changed ? QStringLiteral("hostkey.changed.refuse") : QStringLiteral("action.cancel")),
                        QMessageBox::RejectRole);
    trust_ = addButton(localized(prompt.changed ? QStringLiteral("hostkey.changed.replace") : QStringLiteral("hostkey.unknown.trust")),
                       QMessageBox::AcceptRole);
    refuse_->setObjectName(QStringLiteral("hostKey.refuse"));
    trust_->setObjectName(QStringLiteral("hostKey.trust"));
    // With auto-default on, a focused Trust button would take over Enter; with it off, Enter stays
    // with the default button, the refusal.
    for (QAbstractButton* button : {refuse_, trust_})
        static_cast<QPushButton*>(button)->setAutoDefault(false);
    setDefaultButton(static_cast<QPushButton*>(refuse_));
    setEscapeButton(refuse_);
}

namespace {

/// One question between the worker that waits and the dialog on the UI thread.
struct PendingAnswer {
    std::mutex mutex;
    // The _any variant is needed for a wait that takes a stop token.
    std::condition_variable_any answered;
    std::optional<bool> trust;
    QPointer<HostKeyDialog> dialog;

    // Keeps the first answer: a click on Trust gives true, and the false that follows from the
    // dialog's destruction changes nothing.
    void give(bool value) {
        {
            std::lock_guard lock(mutex);
            if (!trust)
                trust = value;
        }
        answered.notify_all();
    }
};

} // namespace

bool DesktopHostKeyPrompter::confirm(const HostKeyPrompt& prompt, std::stop_token stop) {
    QCoreApplication* app = QCoreApplication::instance();
    // Never wait on the UI thread for a dialog that needs the UI thread.
    if (!app || QThread::currentThread() == app->thread())
        return false;
    // Shared with the queued calls and the dialog's connections, which can outlive this call after
    // a stop.
    auto pending = std::make_shared<PendingAnswer>();
    QMetaObject::invokeMethod(app, [pending, prompt] {
        QWidget* parent = QApplication::activeWindow();
        auto* dialog = new HostKeyDialog(prompt, parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        pending->dialog = dialog;
        QObject::connect(dialog, &QMessageBox::buttonClicked, dialog, [pending, dialog](QAbstractButton* button) {
            pending->give(button == dialog->trustButton());
        });
        // Covers a dialog that goes away without a button click.
        QObject::connect(dialog, &QObject::destroyed, [pending] { pending->give(false); });
        dialog->open();
        if (pending->trust) // the stop came before the dialog was made
            dialog->close();
    }, Qt::QueuedConnection);
    std::unique_lock lock(pending->mutex);
    pending->answered.wait(lock, stop, [&] { return pending->trust.has_value(); });
    if (!pending->trust) {
        // Set while the lock is held, so a late click cannot change the refusal, and an opening
        // still queued finds it and closes its dialog.
        pending->trust = false;
        lock.unlock();
        QMetaObject::invokeMethod(app, [pending] {
            if (pending->dialog)
                pending->dialog->close();
        }, Qt::QueuedConnection);
        return false;
    }
    return *pending->trust;
}

} // namespace ordel
