#include "Scenes.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>

namespace ordel::screenshots {

namespace {

// Filled during static initialisation, before main() runs; a function-local static avoids
// depending on the order in which the scene files are initialised.
std::vector<Scene>& registry() {
    static std::vector<Scene> scenes;
    return scenes;
}

// Lets layouts, queued work and short animations (an expanding row) finish before the picture.
void settle(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    do
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    while (clock.elapsed() < milliseconds);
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

std::unique_ptr<QWidget> showScene(const Scene& scene) {
    // Scenes run from the build folder, where the rclone library is not beside them; set before
    // any scene, since the library is loaded once, by whichever scene reaches it first.
    if (qEnvironmentVariableIsEmpty("ORDEL_RCLONE_LIBRARY"))
        qputenv("ORDEL_RCLONE_LIBRARY", QByteArrayLiteral(ORDEL_RCLONE_LIBRARY_PATH));
    std::unique_ptr<QWidget> widget(scene.build());
    QSize size = scene.size;
    if (size.isNull()) {
        // A sheet over its host: the size it gives itself is the picture.
        widget->show();
        settle(30);
        size = widget->size();
    } else if (size.height() <= 0) {
        const int wanted = widget->hasHeightForWidth() ? widget->heightForWidth(size.width())
                                                       : widget->sizeHint().height();
        size.setHeight(std::max(wanted, widget->minimumSizeHint().height()));
    }
    widget->resize(size);
    widget->show();
    settle(30);
    if (scene.afterShow) {
        scene.afterShow(widget.get());
        settle(300);
    }
    return widget;
}

} // namespace ordel::screenshots
