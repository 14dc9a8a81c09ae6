#pragma once

#include "kit/BackgroundTask.h"
#include "kit/ConnectionTestRow.h"
#include "kit/SheetContainer.h"
#include "model/Endpoint.h"

#include <QSet>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;

namespace ordel {

class AppState;

/// Points one side of a folder pair at a path on a configured remote. Edits are live: every
/// change of the remote or the path goes to `changed` at once; closing keeps them. A connection
/// test pins missing sftp host keys of the remote's chain and checks the folder. Remotes of a type
/// the rclone library lacks are listed with the reason and cannot be chosen.
class RcloneEndpointSheet : public SheetContainer {
    Q_OBJECT
public:
    /// `openSettings` brings up the Settings window, where remotes are managed.
    RcloneEndpointSheet(QWidget* parent, AppState& state, Endpoint endpoint,
                        std::function<void(const Endpoint&)> changed, std::function<void()> openSettings);

    const Endpoint& endpoint() const { return endpoint_; }
    /// The endpoint changed elsewhere (the job editor): the sheet shows it and drops its result.
    void setEndpoint(const Endpoint& endpoint);
    QComboBox* remotePicker() const { return picker_; }
    QLineEdit* pathField() const { return path_; }
    ConnectionTestRow* testRow() const { return test_; }

private:
    void fillPicker();
    void apply(Endpoint endpoint);
    ConnectionTestRow::Run connectionTest() const;
    void refresh();

    AppState& state_;
    Endpoint endpoint_;
    std::function<void(const Endpoint&)> changed_;
    std::function<void()> openSettings_;
    /// The library's backend types, once asked (off the UI thread); until then none is refused.
    std::optional<QSet<QString>> supportedTypes_;
    BackgroundTask<QSet<QString>> typesTask_{this};

    QComboBox* picker_ = nullptr;
    QLineEdit* path_ = nullptr;
    ConnectionTestRow* test_ = nullptr;
};

} // namespace ordel
