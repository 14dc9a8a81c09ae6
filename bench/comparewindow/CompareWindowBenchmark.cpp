// The compare table over 500,000 entries in 3 pairs: building and sorting the row list off the
// UI thread, applying it while a UI-thread heartbeat measures the longest stall, scrolling from
// top to bottom while counting the rows painted, and the memory each row costs.
// Runs offscreen when there is no display.

#include "app/CompareRows.h"
#include "kit/SymbolIcons.h"
#include "ui/compare/CompareRowDelegate.h"
#include "ui/compare/CompareTableModel.h"
#include "ui/compare/CompareTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>
#include <set>

using namespace ordel;

namespace {

constexpr int kPairs = 3;
constexpr int kEntries = 500'000;
constexpr int kFilesPerFolder = 160;

const FileAction kActions[] = {FileAction::copyToTarget, FileAction::identical, FileAction::identical,
                               FileAction::deleteFromTarget, FileAction::conflict, FileAction::identical,
                               FileAction::copyToSource, FileAction::skip};

/// One pair's tree in path order: folders of files with varied sizes, dates and actions.
ComparisonTree makeTree(const QUuid& pairId, int entries, int seed) {
    ComparisonTree tree;
    tree.pairId = pairId;
    tree.entries.reserve(size_t(entries));
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (int i = 0; i < entries; ++i) {
        const int folder = i / kFilesPerFolder;
        FileEntry item;
        item.relativePath = QStringLiteral("album %1/sub %2/IMG_%3.jpg")
                                .arg(folder / 10, 4, 10, QLatin1Char('0'))
                                .arg(folder % 10)
                                .arg(i, 7, 10, QLatin1Char('0'));
        item.size = (qint64(i) * 7919 + seed) % 9'000'000;
        item.modificationDate = base.addSecs((qint64(i) * 104'729) % 30'000'000);
        ComparisonEntry entry;
        entry.sourceEntry = item;
        if (i % 5)
            entry.targetEntry = item;
        entry.decide(kActions[(i + seed) % 8]);
        tree.entries.push_back(std::move(entry));
    }
    return tree;
}

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * 4096;
}

/// Counts the distinct rows painted.
class CountingDelegate : public CompareRowDelegate {
public:
    using CompareRowDelegate::CompareRowDelegate;
    mutable std::set<int> rows;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        rows.insert(index.row());
        CompareRowDelegate::paint(painter, option, index);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installIconTheme();

    const qint64 before = residentBytes();
    CompareRowRequest request;
    for (int p = 0; p < kPairs; ++p) {
        const QUuid id = QUuid::createUuid();
        request.pairOrder << id;
        request.trees.insert(id, makeTree(id, kEntries / kPairs + (p == 0 ? kEntries % kPairs : 0), p));
    }
    const qint64 withTrees = residentBytes();
    request.filter = CompareFilter::all();
    std::printf("trees: %d entries in %d pairs, %.0f bytes per entry\n", kEntries, kPairs,
                double(withTrees - before) / kEntries);

    // Building and sorting, as the worker does it.
    const std::pair<const char*, SortState> orders[] = {
        {"name ascending", {SortOrder::name, true}}, {"name descending", {SortOrder::name, false}},
        {"size descending", {SortOrder::size, false}}, {"date ascending", {SortOrder::date, true}},
        {"action ascending", {SortOrder::action, true}},
    };
    std::shared_ptr<const CompareRowList> list;
    for (const auto& [name, sort] : orders) {
        request.sort = sort;
        QElapsedTimer timer;
        timer.start();
        list = buildRowList(request);
        std::printf("build and sort, %-16s %7.1f ms  (%lld rows)\n", name, timer.nsecsElapsed() / 1e6,
                    qlonglong(list->size()));
    }
    request.sort = {};
    list = buildRowList(request);
    const double listBytes = double(list->size()) * sizeof(CompareRow) + double(kEntries) * sizeof(qint32)
                           + double(list->childRows.size()) * sizeof(qint32);
    std::printf("row list by name: %.1f bytes per row (rows, entry-to-row map, folder lists)\n",
                listBytes / double(list->size()));
    list.reset();

    // Applying on the UI thread, watched by a heartbeat.
    CompareTableView table;
    auto* counting = new CountingDelegate(&table);
    table.setItemDelegate(counting);
    table.resize(1000, 600);
    table.show();
    QApplication::processEvents();
    QElapsedTimer beat;
    qint64 longestGap = 0;
    QTimer heartbeat;
    heartbeat.setInterval(2);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, beat.restart());
    });
    for (const auto& [name, sort] : orders) {
        request.sort = sort;
        table.setSortState(sort);
        bool applied = false;
        auto connection = QObject::connect(&table, &CompareTableView::rowsApplied, [&] { applied = true; });
        longestGap = 0;
        beat.start();
        heartbeat.start();
        QElapsedTimer total;
        total.start();
        table.rebuild(request);
        while (!applied)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        QApplication::processEvents();
        heartbeat.stop();
        QObject::disconnect(connection);
        std::printf("rebuild %-16s %7.1f ms in all, longest UI-thread stall %lld ms\n", name, total.nsecsElapsed() / 1e6,
                    longestGap);
    }

    // Scrolling from top to bottom, one page at a time.
    counting->rows.clear();
    QScrollBar* bar = table.verticalScrollBar();
    const int visible = table.viewport()->height() / table.rowHeight() + 1;
    int frames = 0;
    QElapsedTimer scroll;
    scroll.start();
    for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->pageStep() * 50)) {
        bar->setValue(value);
        table.viewport()->repaint();
        ++frames;
    }
    std::printf("scroll: %d frames in %.1f ms, %zu distinct rows painted of %lld (at most %d per frame)\n", frames,
                scroll.nsecsElapsed() / 1e6, counting->rows.size(), qlonglong(table.tableModel()->rowCount()),
                visible);
    std::printf("window with its row list (resident, heap included): %.1f bytes per row beyond the trees\n",
                double(residentBytes() - withTrees) / double(table.tableModel()->rowCount()));
    return 0;
}
