#pragma once

#include "sftp/HostKeyTrust.h"

#include <QMessageBox>

namespace ordel {

/// The question about an unknown or changed host key: host, port and fingerprint, with refusal
/// as the default answer.
class HostKeyDialog : public QMessageBox {
    Q_OBJECT
public:
    explicit HostKeyDialog(const HostKeyPrompt& prompt, QWidget* parent = nullptr);
    QAbstractButton* trustButton() const { return trust_; }
    QAbstractButton* refuseButton() const { return refuse_; }

private:
    QAbstractButton* trust_;
    QAbstractButton* refuse_;
};

/// The desktop form of the host-key question. `confirm` runs on a connecting worker thread: it
/// shows the dialog on the UI thread and blocks the worker until the user answers, or closes the
/// dialog and refuses when the worker's stop is requested (or the application goes away).
class DesktopHostKeyPrompter : public HostKeyPrompter {
public:
    bool confirm(const HostKeyPrompt& prompt, std::stop_token stop) override;
};

} // namespace ordel
