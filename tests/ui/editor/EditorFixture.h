#pragma once

// The main window over a stored configuration with the editor of one job selected.

#include "../main/MainWindowFixture.h"
#include "kit/testing/ActionTesting.h"
#include "kit/testing/PointerInput.h"
#include "ui/editor/JobDetailView.h"

#include <QDir>
#include <QTimeZone>

namespace ordel::test {

inline Endpoint localEndpoint(const QString& path) {
    Endpoint endpoint;
    endpoint.id = QUuid::createUuid();
    endpoint.path = path;
    return endpoint;
}

inline FolderPair localPair(const QString& source, const QString& target) {
    FolderPair pair;
    pair.id = QUuid::createUuid();
    pair.source = localEndpoint(source);
    pair.target = localEndpoint(target);
    return pair;
}

/// A job over two real folder pairs in the private HOME, with a stored last run.
inline SyncJob twoPairJob(const TestHome& home, const QString& name) {
    SyncJob job = jobNamed(name);
    for (const char* folder : {"a", "b", "c", "d"})
        QDir().mkpath(home.file(name + u'/' + QLatin1String(folder)));
    job.pairs = {localPair(home.file(name + "/a"), home.file(name + "/b")),
                 localPair(home.file(name + "/c"), home.file(name + "/d"))};
    job.lastRun = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    SyncResult result;
    result.startDate = *job.lastRun;
    result.endDate = job.lastRun->addSecs(75);
    result.filesCopied = 4;
    job.lastResult = result;
    return job;
}

/// The editor of the job `index` of the stored list, once the main window shows it.
inline JobDetailView* openEditor(MainWindowFixture& fixture, int index) {
    fixture.state->selectJob(fixture.state->config().jobs.at(index).id);
    JobDetailView* editor = fixture.window->jobEditor();
    if (editor)
        editor->selectTab(JobDetailView::Tab::summary);
    return editor;
}

} // namespace ordel::test
