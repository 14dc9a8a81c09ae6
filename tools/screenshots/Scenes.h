#pragma once

// Scenes of the screenshot tool. Each area registers its scenes from its own file
// (<Area>Scenes.cpp) with a static registration:
//
//   static const bool registered = ordel::screenshots::addScenes({
//       {"banner-error", {480, 60}, [] { return new ErrorBanner(...); }},
//   });
//
// The tool builds each scene once per palette (light, dark), shows it offscreen at its size,
// runs `afterShow` when given (open a tab, expand a row), and writes <name>-light.png,
// <name>-light@2x.png, <name>-dark.png and <name>-dark@2x.png.

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace ordel::screenshots {

struct Scene {
    QString name;
    /// The size shown; a height of 0 takes the content's height, 0 × 0 the size the widget
    /// gives itself (a sheet sized over its host window).
    QSize size;
    /// Builds the top-level widget from fixture data; the tool owns and deletes it.
    std::function<QWidget*()> build;
    /// Runs once the widget is shown and laid out.
    std::function<void(QWidget*)> afterShow = {};
};

/// Adds scenes to the tool; returns true so that it can initialise a static constant.
bool addScenes(std::vector<Scene> scenes);

/// Every registered scene, sorted by name.
std::vector<Scene> allScenes();

/// Builds the scene and shows it at its size, then runs `afterShow`, letting queued work and
/// short animations settle each time.
std::unique_ptr<QWidget> showScene(const Scene& scene);

} // namespace ordel::screenshots
