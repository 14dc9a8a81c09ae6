#include "Scenes.h"

#include <algorithm>

namespace ordel::screenshots {

namespace {

// Filled during static initialisation, before main() runs; a function-local static avoids
// depending on the order in which the scene files are initialised.
std::vector<Scene>& registry() {
    static std::vector<Scene> scenes;
    return scenes;
}

} // namespace

bool addScenes(std::vector<Scene> scenes) {
    for (Scene& scene : scenes)
        registry().push_back(std::move(scene));
    return true;
}

std::vector<Scene> allScenes() {
    std::vector<Scene> scenes = registry();
    std::sort(scenes.begin(), scenes.end(), [](const Scene& a, const Scene& b) { return a.name < b.name; });
    return scenes;
}

} // namespace ordel::screenshots
