// The Settings window writing each change into config.json once, and its tabs.

#include "TestMain.h"
#include "../compare/CompareWindowFixture.h"

#include "kit/testing/ActionTesting.h"
#include "kit/testing/PointerInput.h"
#include "model/LogService.h"
#include "ui/settings/SettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QTabBar>
#include <QTabWidget>

#include <sys/inotify.h>
#include <unistd.h>

using namespace ordel;
using namespace ordel::test;

/// A switch's field of the configuration.
using ConfigFlag = bool AppSettings::*;
// QTest keeps column values by their metatype, so the member pointer type must be declared before
// addColumn uses it, and outside any namespace.
Q_DECLARE_METATYPE(ConfigFlag)

namespace {

/// Counts the writes of one file in place: each save renames a finished temporary file onto it.
class WriteCounter {
public:
    // The folder is watched, not the file: a rename puts a new inode under the name, and a watch
    // on the old file would miss later saves.
    explicit WriteCounter(const QString& path) : name_(QFileInfo(path).fileName().toUtf8()) {
        // Non-blocking, so that take() returns once the queue is empty instead of waiting for the
        // next write.
        fd_ = inotify_init1(IN_NONBLOCK);
        // The rename arrives as IN_MOVED_TO under the final name. Closing the temporary file is
        // reported under its own name, so a save counts once.
        inotify_add_watch(fd_, QFileInfo(path).path().toUtf8().constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~WriteCounter() { ::close(fd_); }
    /// The writes of the file since the last call.
    int take() {
        int writes = 0;
        // The events are read in place from this buffer, so it needs their alignment.
        alignas(inotify_event) char buffer[4096];
        ssize_t length;
        // A read hands over whole events only; on an empty queue it fails with -1, which ends the
        // loop.
        while ((length = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // Events without a name have a len of zero, and their name must not be read.
                if (event->len > 0 && name_ == event->name)
                    ++writes;
                // The len includes the zero padding after the name. A name of 11 bytes is padded
                // to 16, so the step is 16 + 16 = 32 bytes.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return writes;
    }

private:
    QByteArray name_;
    int fd_ = -1;
};

// Read from disk and not from the state, so the tests see what was really saved.
OrdelConfig storedConfig(const CompareWindowFixture& f) {
    const QJsonDocument document = QJsonDocument::fromJson(readFile(f.configService->configFilePath()));
    return OrdelConfig::fromJson(JsonReader(document.object()));
}

} // namespace

class TestSettingsWindow : public QObject {
    Q_OBJECT
private slots:
    void settingsSwitchesSave_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<ConfigFlag>("field");
        QTest::newRow("notify") << "settings.notify" << ConfigFlag(&AppSettings::notifyOnSyncEnd);
        QTest::newRow("completion sound") << "settings.sounds.completion" << ConfigFlag(&AppSettings::soundOnCompletion);
        QTest::newRow("error sound") << "settings.sounds.error" << ConfigFlag(&AppSettings::soundOnError);
        QTest::newRow("launcher") << "settings.dock" << ConfigFlag(&AppSettings::dockProgress);
    }
    void settingsSwitchesSave() {
        QFETCH(QString, key);
        QFETCH(ConfigFlag, field);
        CompareWindowFixture f({"photos"});
        f.state->loadConfig();
        QTRY_VERIFY(f.state->canChangeConfig());
        SettingsWindow window(*f.state);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The key names the widget around the switch; the check box inside it takes the click.
        auto* toggle = window.findChild<QWidget*>(key)->findChild<QCheckBox*>();
        const bool before = f.state->config().settings.*field;
        QCOMPARE(toggle->isChecked(), before);
        // Saves still under way must finish before the counter starts, or they would be counted as
        // the click's.
        QVERIFY(f.saved());
        WriteCounter writes(f.configService->configFilePath());
        ORDEL_CLICK(toggle);
        QCOMPARE(f.state->config().settings.*field, !before);
        QVERIFY(f.saved());
        // Taking the count also empties it, so the check after the second click starts from zero.
        QCOMPARE(writes.take(), 1);
        QCOMPARE(storedConfig(f).settings.*field, !before);
        // The settings share one file with the jobs, so saving a switch must not lose the job.
        QCOMPARE(storedConfig(f).jobs.size(), 1);
        ORDEL_CLICK(toggle);
        QVERIFY(f.saved());
        QCOMPARE(writes.take(), 1);
        QCOMPARE(storedConfig(f).settings.*field, before);
    }

    void settingsLogLevelAndTabs() {
        CompareWindowFixture f({"photos"});
        f.state->loadConfig();
        QTRY_VERIFY(f.state->canChangeConfig());
        SettingsWindow window(*f.state);
        QCOMPARE(window.tabs()->count(), 3);
        auto* level = window.findChild<QComboBox*>("settings.log.level");
        // The level is chosen by index further down, so this pins what index 2 stands for.
        QCOMPARE(level->itemText(2), QStringLiteral("WARNING"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTabBar* tabs = window.tabs()->tabBar();
        // The level box can only be used as a user would once its tab, the third, is in front.
        ORDEL_AS_USER(clickThroughWindow(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center()));
        ORDEL_CHOOSE(level, 2);
        QVERIFY(f.saved());
        QCOMPARE(storedConfig(f).settings.logLevel, LogLevel::warning);
        QTRY_COMPARE(LogService::shared().minLevel(), LogLevel::warning);
        // A change made elsewhere shows at once.
        AppSettings changed = f.state->config().settings;
        changed.soundOnError = false;
        // The changed settings start from a copy of the current ones, so the log level chosen
        // above is kept.
        f.state->applySettings(changed);
        QVERIFY(!window.findChild<QWidget*>("settings.sounds.error")->findChild<QCheckBox*>()->isChecked());
        // Measured with the third tab in front; going through all the tabs must not resize the
        // window.
        const int width = window.width();
        for (int tab = 0; tab < window.tabs()->count(); ++tab) {
            ORDEL_AS_USER(clickThroughWindow(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center()));
            QCOMPARE(window.tabs()->currentIndex(), tab);
            QCOMPARE(window.width(), width);
        }
    }
};

ORDEL_TEST_MAIN(TestSettingsWindow)
#include "TestSettingsWindow.moc"
