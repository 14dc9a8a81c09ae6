// A job's name and notes are shown as the user wrote them in every view that shows them: a name
// holding "<b>", an entity or a line break is never read as markup.

#include "TestMain.h"
#include "EditorFixture.h"

#include "kit/SheetContainer.h"
#include "kit/testing/LabelTesting.h"
#include "model/Texts.h"
#include "ui/compare/CompareView.h"
#include "ui/compare/CompareWindow.h"
#include "ui/compare/CompareWindowManager.h"
#include "ui/run/SyncConfirmSheet.h"

#include <QLabel>
#include <QPointer>

using namespace ordel;
using namespace ordel::test;

namespace {

// Puts one job, whose name and notes hold tags, entities and a line break, into five labels and
// checks the text each of them shows. init() and cleanup() run around every data row, so a row has
// its own configuration file, main window and job, and the file is written before the window that
// reads it is opened. The three editor rows find their label in the job's editor; the other two go
// through comparedView(), which waits for a comparison that is ready to sync.
const QString kName = QStringLiteral("<b>Photos</b> & more\nR&amp;D");
const QString kNotes = QStringLiteral("<i>First</i> line\nsecond &lt;line&gt;");

enum class View { editorTitle, summaryTitle, summaryNotes, compareScopeBar, confirmationSheet };

} // namespace

// Qt Test keeps the column's values in QVariant, so the enum must be a known metatype. The macro
// specialises a Qt template and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(View)

class TestNamesShownAsWritten : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fixture;
    SyncJob job;

    /// The compare window of the job once its comparison is ready.
    CompareView* comparedView() {
        CompareWindowManager::shared().showCompareWindow(*fixture->state, job.id);
        CompareView* view = nullptr;
        (void)QTest::qWaitFor([&] {
            CompareWindow* window = CompareWindowManager::shared().window(job.id);
            view = window ? window->compareView() : nullptr;
            // The view must be idle and the job at readyToSync, since the confirmation sheet is
            // built from this job's sync plan. Window and view are looked up afresh at each poll,
            // and without a window the result is null.
            return view && !view->isBusy()
                && fixture->state->orchestratorState(job.id).value == OrchestratorState::Case::readyToSync;
        }, 10000);
        return view;
    }

private slots:
    void init() {
        // Opened without jobs first, because the job's folder paths come from the fixture's own
        // home. The open() below then builds a new state over the file written here.
        fixture = std::make_unique<MainWindowFixture>(QList<SyncJob>{});
        job = jobNamed(kName);
        job.notes = kNotes;
        for (const char* folder : {"source", "target"})
            QDir().mkpath(fixture->home.file(QLatin1String(folder)));
        job.pairs = {localPair(fixture->home.file("source"), fixture->home.file("target"))};
        OrdelConfig config;
        config.jobs = {job};
        writeFile(fixture->configPath(), writeJson(config.toJson()));
        fixture->open();
    }
    void cleanup() {
        // The window was opened on the fixture's state, so it has to be gone before the fixture
        // is. In rows that opened none the pointer is null and the wait ends at once.
        const QPointer<CompareWindow> closing = CompareWindowManager::shared().window(job.id);
        CompareWindowManager::shared().close(job.id);
        QTRY_VERIFY(closing.isNull());
        fixture.reset();
    }

    void namesAndNotesAreShownAsWritten_data() {
        QTest::addColumn<View>("view");
        QTest::addColumn<QString>("expected");
        QTest::newRow("editor header") << View::editorTitle << kName;
        QTest::newRow("summary title") << View::summaryTitle << kName;
        QTest::newRow("summary notes") << View::summaryNotes << kNotes;
        QTest::newRow("compare scope bar") << View::compareScopeBar << kName;
        QTest::newRow("confirmation sheet") << View::confirmationSheet
                                            << localized("sync.confirm.sheet.title %@", {kName});
    }
    void namesAndNotesAreShownAsWritten() {
        QFETCH(View, view);
        QFETCH(QString, expected);
        QLabel* label = nullptr;
        switch (view) {
        case View::editorTitle:
        case View::summaryTitle:
        case View::summaryNotes: {
            JobDetailView* editor = openEditor(*fixture, 0);
            QVERIFY(editor);
            const char* name = view == View::editorTitle    ? "editor.title"
                               : view == View::summaryTitle ? "summary.title"
                                                            : "summary.notes";
            QTRY_VERIFY((label = editor->findChild<QLabel*>(QLatin1String(name))));
            break;
        }
        case View::compareScopeBar: {
            CompareView* compare = comparedView();
            QVERIFY(compare);
            label = compare->findChild<QLabel*>(QStringLiteral("compare.jobName"));
            break;
        }
        case View::confirmationSheet: {
            CompareView* compare = comparedView();
            QVERIFY(compare);
            const std::optional<SyncPlanRequest> request = fixture->state->syncPlanRequest(job.id);
            QVERIFY(request);
            SheetContainer* sheet = makeSyncConfirmSheet(compare, request->make(), [] {}, [] {});
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->show();
            label = sheet->findChild<QLabel*>(QStringLiteral("sheet.title"));
            break;
        }
        }
        // An empty string stands for a match; any other text ends up in the failure message.
        QTRY_COMPARE(shownAsWritten(label, expected), QString());
    }
};

ORDEL_TEST_MAIN(TestNamesShownAsWritten)
#include "TestNamesShownAsWritten.moc"
