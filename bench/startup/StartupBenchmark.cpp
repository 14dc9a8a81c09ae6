// Time from creating the application state to a shown main window with the configuration read
// and drawn: an empty configuration beside one of 500 jobs in 20 groups. Runs offscreen when
// there is no display.

#include "app/AppState.h"
#include "kit/SymbolIcons.h"
#include "model/ConfigService.h"
#include "model/JsonWriter.h"
#include "app/ProcessEnd.h"
#include "ui/main/DashboardView.h"
#include "ui/main/JobCard.h"
#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace ordel;

namespace {

OrdelConfig manyJobs(int jobs, int groups) {
    OrdelConfig config;
    for (int i = 0; i < jobs; ++i) {
        SyncJob job;
        job.id = QUuid::createUuid();
        job.name = QStringLiteral("Job %1").arg(i);
        job.group = QStringLiteral("Group %1").arg(i % groups);
        for (int p = 0; p < 2; ++p) {
            FolderPair pair;
            pair.id = QUuid::createUuid();
            pair.source.id = QUuid::createUuid();
            pair.source.path = QStringLiteral("/tmp/ordel-bench/source-%1-%2").arg(i).arg(p);
            pair.target.id = QUuid::createUuid();
            pair.target.path = QStringLiteral("/tmp/ordel-bench/target-%1-%2").arg(i).arg(p);
            job.pairs << pair;
        }
        if (i % 3 == 0) {
            SyncResult result;
            result.startDate = result.endDate = QDateTime::currentDateTimeUtc().addSecs(-3600 * i);
            result.filesCopied = i * 17;
            job.lastRun = result.endDate;
            job.lastResult = result;
        }
        config.jobs << job;
    }
    return config;
}

/// Milliseconds from a new state to the shown window with every job in it.
double startOnce(const QString& configDir, qsizetype expectedJobs) {
    QElapsedTimer timer;
    timer.start();
    AppState::Services services;
    services.configService = std::make_shared<ConfigService>(configDir);
    services.playSound = [](SoundEvent) {};
    AppState state(services);
    MainWindow window(state);
    window.show();
    auto shown = [&] {
        if (!state.isConfigReady() || state.isConfigLoading() || state.config().jobs.size() != expectedJobs)
            return false;
        // With jobs, the first cards in view are made and drawn.
        return expectedJobs == 0 || !window.dashboard()->findChildren<JobCard*>().isEmpty();
    };
    while (!shown())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    window.repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(const char* label, const OrdelConfig& config, QTemporaryDir& home) {
    const QString dir = home.filePath(QString::fromLatin1(label));
    QDir().mkpath(dir);
    QFile file(dir + QStringLiteral("/config.json"));
    file.open(QIODevice::WriteOnly);
    file.write(writeJson(config.toJson()));
    file.close();
    startOnce(dir, config.jobs.size()); // warm the caches (fonts, icons, ICU data)
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i)
        runs.push_back(startOnce(dir, config.jobs.size()));
    std::fflush(stdout);
    std::printf("%-28s median %7.1f ms   (min %.1f, max %.1f, 5 runs)\n", label, median(runs),
                *std::min_element(runs.begin(), runs.end()), *std::max_element(runs.begin(), runs.end()));
}

void runAll(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    installIconTheme();
    std::printf("Start-up to a shown main window (%s)\n", qPrintable(QGuiApplication::platformName()));
    measure("empty configuration", OrdelConfig{}, home);
    measure("500 jobs in 20 groups", manyJobs(500, 20), home);
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The states measured leave checks of their folders running, as the program does at a quit.
    runAll(argc, argv);
    endProcess(0);
}
