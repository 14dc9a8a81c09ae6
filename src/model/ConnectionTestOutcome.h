#pragma once

#include <QString>

namespace ordel {

/// What a connection test of an endpoint sheet found.
struct ConnectionTestOutcome {
    enum class Kind { failed, success, folderMissing };
    Kind kind = Kind::failed;
    /// The text to show when the test failed.
    QString message;

    static ConnectionTestOutcome failed(QString message) { return {Kind::failed, std::move(message)}; }
    static ConnectionTestOutcome success() { return {Kind::success, {}}; }
    static ConnectionTestOutcome folderMissing() { return {Kind::folderMissing, {}}; }
    bool operator==(const ConnectionTestOutcome&) const = default;
};

} // namespace ordel
