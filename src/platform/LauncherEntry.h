#pragma once

#include <optional>

namespace ordel {

/// The application's launcher item: a progress bar and a count badge, shown through the
/// `com.canonical.Unity.LauncherEntry` `Update` signal on the session bus. The bar moves in
/// whole-percent steps: an update that changes neither the percent nor the badge sends nothing.
/// UI thread only.
class LauncherEntry {
public:
    static constexpr auto kApplicationUri = "application://ordel.desktop";
    static constexpr auto kObjectPath = "/com/velmora/ordel/LauncherEntry";
    static constexpr auto kInterface = "com.canonical.Unity.LauncherEntry";

    /// `fraction` in 0…1; `finished` takes the bar away; `count` is the badge (hidden below 1).
    void update(double fraction, bool finished, int count);

    /// The whole percent the bar shows; none while no bar is shown.
    std::optional<int> shownPercent() const { return shownPercent_; }
    /// The badge; none while it is hidden.
    std::optional<int> shownCount() const { return shownCount_; }

private:
    void send() const;

    std::optional<int> shownPercent_;
    std::optional<int> shownCount_;
};

} // namespace ordel
