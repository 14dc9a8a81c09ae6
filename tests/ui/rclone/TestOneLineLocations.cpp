// Paths, hosts and remotes shown on one line, in every view that shows them, at a width too
// narrow for them: each is cut in the middle, so the start (the volume, the server) and the end
// (the folder itself) stay readable, and the tooltip holds the whole text; a pair's two locations
// are cut each on its own beside their arrow. The editor's views sit
// below the rclone views, so this one test reaches both.

#include "TestMain.h"
#include "RcloneUiFixture.h"

#include "app/EditorFormatting.h"
#include "app/JobEditState.h"
#include "model/Texts.h"
#include "providers/MountOrigins.h"
#include "ui/editor/EndpointField.h"
#include "ui/editor/FiltersTab.h"
#include "ui/editor/SummaryTab.h"
#include "ui/rclone/RcloneImportSheet.h"
#include "ui/rclone/RcloneSettingsTab.h"
#include "ui/run/ScanCountsView.h"
#include "ui/run/SyncConfirmSheet.h"
#include "kit/ElidedCheckBox.h"
#include "kit/SheetContainer.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

using namespace ordel;
using namespace ordel::test;

namespace {

// Puts each view that shows a path, host or remote into a window too narrow for it, then checks
// how the label was cut. A data row names one place; `show` builds the view for it and returns a
// finder for its label with the text expected there. `cutInTheMiddle` polls through that finder,
// because some labels fill in late, and then compares the cut text and the tooltip with the
// expectation. The state is built anew before each row and must outlive the view, which holds
// references into it.
enum class Place {
    endpointSftp,
    endpointRclone,
    summaryLocal,
    summarySftp,
    filterScopeRow,
    filterPairHeader,
    rcloneListSubtitle,
    rcloneListName,
    importFile,
    importCaption,
    confirmPair,
    scanPair,
};

// The test splits on this character to find the cut, so the long texts below must not contain it
// themselves.
const QString kEllipsis = QStringLiteral("…");
// This and the other long texts must stay too wide for the window their view gets: a text that
// fits shows no ellipsis, and the test would wait for one until it times out.
const QString kLongFolder =
    QStringLiteral("/home/ann/Pictures/Holidays and Trips/2024 Summer in the Mountains/Edited for Print");
const QString kLongUrl =
    QStringLiteral("https://cloud.storage-cooperative.example.org/remote.php/dav/files/ann.lindqvist/Shared Albums");
const QString kLongRemoteName = QStringLiteral("nextcloud-shared-family-albums-of-the-lindqvist-household-2024");
const QString kLongConfigFolder = QStringLiteral("exported from the old laptop before the move/rclone settings backup");

Endpoint longSftp() {
    Endpoint endpoint = makeEndpoint(EndpointType::sftp, QStringLiteral("/srv/backups/workstations/ann-laptop/Pictures"));
    endpoint.sftpHost = QStringLiteral("backup-storage-cluster-node-07.datacentre.example.org");
    endpoint.sftpUsername = QStringLiteral("photographer");
    endpoint.sftpPort = 2222;
    return endpoint;
}

Endpoint longLocal() { return localEndpoint(kLongFolder); }

Endpoint longRclone() {
    Endpoint endpoint = makeEndpoint(EndpointType::rclone, QStringLiteral("Photos/2024/Summer in the Mountains/Edited for Print"));
    endpoint.rcloneRemote = QStringLiteral("nextcloud-shared-family-albums");
    return endpoint;
}

// The default job must already hold a pair, since `pairs[0]` is overwritten, not added. The source
// is the local folder and the target the SFTP server, an order the label indexes and the expected
// sides rely on.
SyncJob longJob() {
    SyncJob job = makeDefaultJob();
    job.name = QStringLiteral("Photos");
    job.pairs[0].source = longLocal();
    job.pairs[0].target = longSftp();
    return job;
}

/// What a list of remotes says of a WebDAV remote at the long address.
QString webdavCaption() {
    // Serves both the remotes list and the import sheet, so the remote saved in one case and the
    // config file written in the other must both use `kLongUrl`.
    return RcloneRemote::typeDisplayName(QStringLiteral("webdav")) + QStringLiteral(" · ") + kLongUrl;
}

// The spaces belong to the separator: the label's text is split on this exact string, so a view
// that joined its locations otherwise would yield one part instead of two.
const QString kArrow = QStringLiteral(" → ");

/// The label of a place, found anew each time (a view may rebuild its rows), and the whole text
/// it stands for; for a pair's two locations joined by an arrow, each of them, which are cut
/// apart so the arrow stays.
struct Shown {
    // Empty in a default-made `Shown`, and calling it then would throw; the test returns on a
    // recorded failure before it gets that far.
    std::function<QLabel*()> label;
    QString full;
    // Empty when the label is one text cut as a whole. Otherwise source first, then target, since
    // each is compared by position with the parts around the arrow.
    QStringList sides = {};
};

// Fits only views whose tooltip joins the same two texts that the row cuts; the confirmation sheet
// differs and fills its `Shown` by hand.
Shown pairShown(std::function<QLabel*()> label, const QString& source, const QString& target) {
    return {std::move(label), source + kArrow + target, {source, target}};
}

/// The label of that name below `root`.
std::function<QLabel*()> labelIn(QObject* root, const char* name, int index = 0) {
    // The guarded pointer turns null if the view is deleted, and an index past the end gives null
    // too, so a polling caller can keep asking until the label exists.
    return [root = QPointer(root), name, index]() -> QLabel* {
        const QList<QLabel*> labels = root ? root->findChildren<QLabel*>(name) : QList<QLabel*>();
        return index < labels.size() ? labels[index] : nullptr;
    };
}

} // namespace

// Lets the enum travel as a column of test data; it has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Place)

class TestOneLineLocations : public QObject {
    Q_OBJECT

    TestHome home_;
    std::unique_ptr<AppStateFixture> fixture_;
    // Made only for the filters tab, which is built on a reference to it, so it has to outlive
    // `host_`.
    std::unique_ptr<JobEditState> edit_;
    std::unique_ptr<QWidget> host_;

    /// Shows `view` in a narrow window.
    void hostOf(QWidget* view, int width) {
        // Replacing the window deletes the former one with the views in it. The layout makes the
        // new window the parent of `view`, so callers pass a bare `new` and never delete it.
        host_ = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(host_.get());
        column->addWidget(view);
        host_->resize(width, 480);
        host_->show();
    }

    // Builds the view for one place and leaves it owned by `host_`. The expected text comes from
    // the same endpoints or constants that fed the view. If a step fails, the failure is recorded
    // and an empty `Shown` comes back, which the caller must not use.
    Shown show(Place place) {
        switch (place) {
        case Place::endpointSftp: {
            auto* field = new EndpointField(*fixture_->state, longSftp());
            hostOf(field, 360);
            return {labelIn(field, "endpoint.summary"), sftpSummary(longSftp())};
        }
        case Place::endpointRclone: {
            auto* field = new EndpointField(*fixture_->state, longRclone());
            hostOf(field, 360);
            return {labelIn(field, "endpoint.summary"), longRclone().displayString()};
        }
        case Place::summaryLocal:
        case Place::summarySftp: {
            auto* tab = new SummaryTab;
            tab->showJob(longJob());
            hostOf(tab, 420);
            // Both locations carry the same object name, so the index tells them apart: 0 is the
            // source, 1 the target.
            return place == Place::summaryLocal ? Shown{labelIn(tab, "summary.location", 0), kLongFolder}
                                                : Shown{labelIn(tab, "summary.location", 1), longSftp().displayString()};
        }
        case Place::filterScopeRow:
        case Place::filterPairHeader: {
            edit_ = std::make_unique<JobEditState>(longJob());
            auto* tab = new FiltersTab(*edit_);
            hostOf(tab, 640);
            const QString source = shortDisplayString(longLocal()), target = shortDisplayString(longSftp());
            if (place == Place::filterScopeRow)
                return pairShown(labelIn(tab, "filters.scopeLocations"), source, target);
            QListWidget* scopes = tab->scopeList();
            // The pair's header is reached by selecting the third row. Its rectangle is in
            // viewport coordinates, hence the click on the viewport, and is only meaningful once
            // `hostOf` has shown the tab.
            const QPoint pairRow = scopes->visualItemRect(scopes->item(2)).center();
            if (const QString why = clickThroughWindow(scopes->viewport(), Qt::LeftButton, {}, pairRow); !why.isEmpty()) {
                QTest::qFail(qPrintable(why), __FILE__, __LINE__);
                return {};
            }
            return pairShown(labelIn(tab, "filters.pairLocations"), source, target);
        }
        case Place::rcloneListSubtitle: {
            // Saved before the tab is built. The short name leaves the address as the long text in
            // this row; the next case uses a long name instead.
            addRemote(*fixture_->state, QStringLiteral("nextcloud"), QStringLiteral("webdav"), {{"url", kLongUrl}});
            auto* tab = new RcloneSettingsTab(*fixture_->state);
            hostOf(tab, 360);
            return {labelIn(tab, "rclone.row.subtitle"), webdavCaption()};
        }
        case Place::rcloneListName: {
            addRemote(*fixture_->state, kLongRemoteName, QStringLiteral("webdav"), {{"url", kLongUrl}});
            auto* tab = new RcloneSettingsTab(*fixture_->state);
            hostOf(tab, 360);
            return {labelIn(tab, "rclone.row.name"), kLongRemoteName};
        }
        case Place::confirmPair: {
            SyncPlan plan;
            plan.jobName = QStringLiteral("Photos");
            ComparisonSummary summary;
            summary.toCopy = 3;
            summary.toDelete = 1;
            plan.rows = {{longJob().pairs[0], summary}};
            host_ = std::make_unique<QWidget>();
            host_->resize(640, 480);
            host_->show();
            // The sheet is looked up from the host, its parent, as no pointer to it is kept. The
            // two callbacks do nothing because the test never answers the sheet.
            makeSyncConfirmSheet(host_.get(), plan, [] {}, [] {})->present();
            // The tooltip holds both whole locations, the row their short forms.
            return {labelIn(host_.get(), "sync.confirm.pair"), longLocal().displayString() + kArrow + longSftp().displayString(),
                    {shortDisplayString(longLocal()), shortDisplayString(longSftp())}};
        }
        case Place::scanPair: {
            auto* view = new ScanCountsView;
            ScanInfo info;
            info.sourceLabel = kLongFolder;
            info.targetLabel = longSftp().displayString();
            view->setInfo(info);
            hostOf(view, 360);
            return pairShown(labelIn(view, "scan.labels"), info.sourceLabel, info.targetLabel);
        }
        case Place::importFile:
        case Place::importCaption: {
            const QString relative = kLongConfigFolder + QStringLiteral("/rclone.conf");
            // The file lies in the test's own home, which is why the sheet is expected to show its
            // path starting with `~/`. Its single section gives the one caption looked up below.
            writeFile(home_.file(relative), "[nextcloud]\ntype = webdav\nurl = " + kLongUrl.toUtf8() + "\n");
            host_ = std::make_unique<QWidget>();
            auto* sheet = new RcloneImportSheet(host_.get(), *fixture_->state, home_.file(relative));
            sheet->present();
            if (place == Place::importFile)
                return {labelIn(sheet, "rclone.import.file"), QStringLiteral("~/") + relative};
            return {labelIn(sheet, "rclone.import.caption"), webdavCaption()};
        }
        }
        return {};
    }

private slots:
    void init() {
        fixture_ = std::make_unique<AppStateFixture>(home_);
        QVERIFY(fixture_->load());
    }
    void cleanup() {
        // The views go first, as they refer to the edit state and the application state released
        // after them.
        host_.reset();
        edit_.reset();
        fixture_.reset();
    }

    // A new place needs an enumerator, a case in `show` and a row here; without the row it is
    // never tested.
    void cutInTheMiddle_data() {
        QTest::addColumn<Place>("place");
        QTest::newRow("endpoint field, SFTP server") << Place::endpointSftp;
        QTest::newRow("endpoint field, rclone remote") << Place::endpointRclone;
        QTest::newRow("summary tab, local folder") << Place::summaryLocal;
        QTest::newRow("summary tab, SFTP server") << Place::summarySftp;
        QTest::newRow("filters tab, scope row") << Place::filterScopeRow;
        QTest::newRow("filters tab, pair header") << Place::filterPairHeader;
        QTest::newRow("rclone list, WebDAV address") << Place::rcloneListSubtitle;
        QTest::newRow("rclone list, remote name") << Place::rcloneListName;
        QTest::newRow("confirmation sheet, pair") << Place::confirmPair;
        QTest::newRow("scan counts, pair") << Place::scanPair;
        QTest::newRow("import sheet, file path") << Place::importFile;
        QTest::newRow("import sheet, remote caption") << Place::importCaption;
    }
    void cutInTheMiddle() {
        QFETCH(Place, place);
        const Shown shown = show(place);
        // `qFail` inside `show` records the failure but does not leave this function, so it is
        // checked here before the empty finder could be called.
        if (QTest::currentTestFailed())
            return;
        // Laid out at the window's width, with the text it was given (the rclone subtitles and the
        // import captions arrive after a read), the label shows the text cut to its room.
        QTRY_VERIFY(shown.label() && shown.label()->toolTip() == shown.full);
        QLabel* label = shown.label();
        QVERIFY(QTest::qWaitForWindowExposed(label->window()));
        QTRY_VERIFY2(shown.label()->text().contains(kEllipsis), qPrintable(shown.label()->text()));
        // Fetched again because the view may have rebuilt its rows while the test waited, which
        // would leave the earlier pointer dangling.
        label = shown.label();
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                 qPrintable(label->text()));
        const QStringList wholes = shown.sides.isEmpty() ? QStringList{shown.full} : shown.sides;
        // A pair must split into exactly two parts, which proves the arrow survived the cut; a
        // single text is one part.
        const QStringList parts = shown.sides.isEmpty() ? QStringList{label->text()} : label->text().split(kArrow);
        QCOMPARE(parts.size(), wholes.size());
        for (qsizetype i = 0; i < parts.size(); ++i) {
            // Two halves mean exactly one ellipsis. For the long folder, "/home/an…r Print" gives
            // "/home/an" and "r Print", which must begin and end the whole path. A cut at the end
            // would leave an empty second half and fail the length check, and a side shown whole
            // would give only one piece.
            const QStringList halves = parts[i].split(kEllipsis);
            QCOMPARE(halves.size(), 2);
            QVERIFY2(halves[0].size() > 2 && wholes[i].startsWith(halves[0]), qPrintable(label->text()));
            QVERIFY2(halves[1].size() > 2 && wholes[i].endsWith(halves[1]), qPrintable(label->text()));
        }
        QCOMPARE(label->toolTip(), shown.full);
    }
};

ORDEL_TEST_MAIN(TestOneLineLocations)
#include "TestOneLineLocations.moc"
