/*
 * Checks how a form lines up its fields, scrolls and separates its rows, by measuring real widgets
 * once they are shown. Sections put a label and a field in each row, and the form keeps one common
 * field column across its sections, which has to move when labels change. Layout settles in the
 * event loop, so positions are polled until they hold and not read once.
 */
#include "kit/FormLayout.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <functional>

using namespace ordel;

namespace {

/// Where each field starts, in the form's coordinates.
QList<int> fieldStarts(const QWidget& form, const QList<QLineEdit*>& fields) {
    // Fields sit in different parents, so their own x values cannot be compared; each is mapped to
    // the form first.
    QList<int> starts;
    for (const QLineEdit* field : fields)
        starts << field->mapTo(&form, QPoint()).x();
    return starts;
}

bool allEqual(const QList<int>& values) {
    // Searches for the first pair of neighbours that differ; finding none means all are equal. An
    // empty or single-element list counts as equal.
    return std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) == values.end();
}

int shownSeparators(const FormSection& section) {
    int shown = 0;
    // Visibility is asked relative to the section, so a separator counts by its own state and its
    // parents' up to the section, whether or not the section is on screen.
    for (const QWidget* line : section.findChildren<QWidget*>(QStringLiteral("form.separatorRow")))
        shown += line->isVisibleTo(&section) ? 1 : 0;
    return shown;
}

} // namespace

class TestFormLayout : public QObject {
    Q_OBJECT

private slots:
    void fieldsOfEverySectionStartAtOneLine() {
        Form form;
        QList<QLineEdit*> fields{new QLineEdit, new QLineEdit, new QLineEdit, new QLineEdit};
        FormSection* server = form.addSection(QStringLiteral("Server"));
        server->addField(QStringLiteral("Host"), fields[0]);
        server->addField(QStringLiteral("Port"), fields[1]);
        // A limited width may shorten the field at its right end but must not shift where it
        // starts.
        fields[1]->setMaximumWidth(80);
        // A section filled before it joins the form takes its labels along.
        auto* login = new FormSection(QStringLiteral("Authentication"));
        login->addField(QStringLiteral("Authentication method"), fields[2]);
        form.addSection(login);
        form.addWidget(new QLabel(QStringLiteral("A note outside the sections")));
        // With neither title nor label, the field must still start at the common column and not at
        // the left edge.
        form.addSection(QString())->addField(QString(), fields[3]);
        form.resize(520, 400);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY2(allEqual(fieldStarts(form, fields)), qPrintable(QDebug::toString(fieldStarts(form, fields))));
        QCOMPARE(fields[0]->accessibleName(), QStringLiteral("Host"));
        QVERIFY(fields[1]->width() < fields[0]->width());
    }

    void columnFollowsItsLabels_data() {
        // Each row carries the change itself as a function, so one test body covers a longer
        // label, an added row and a removed one.
        QTest::addColumn<std::function<void(FormSection&, QList<FormField>&)>>("change");
        QTest::addColumn<bool>("wider");
        using Change = std::function<void(FormSection&, QList<FormField>&)>;
        QTest::newRow("a label gets a longer text") << Change([](FormSection&, QList<FormField>& rows) {
            rows[1].label->setText(QStringLiteral("New password for this server"));
        }) << true;
        QTest::newRow("a wider row is added") << Change([](FormSection& section, QList<FormField>&) {
            section.addField(QStringLiteral("Private key passphrase"), new QLineEdit);
        }) << true;
        // The argument is the number of rows to keep: Password stays and User name, added after
        // it, goes. Its label set the column's width, so the fields move left.
        QTest::newRow("the widest row goes") << Change([](FormSection& section, QList<FormField>&) {
            section.removeRows(1);
        }) << false;
    }

    void columnFollowsItsLabels() {
        QFETCH(std::function<void(FormSection&, QList<FormField>&)>, change);
        QFETCH(bool, wider);
        Form form;
        FormSection* first = form.addSection(QStringLiteral("Server"));
        FormSection* second = form.addSection(QStringLiteral("Authentication"));
        QList<QLineEdit*> fields{new QLineEdit, new QLineEdit, new QLineEdit};
        QList<FormField> rows{first->addField(QStringLiteral("Host"), fields[0]),
                              second->addField(QStringLiteral("Password"), fields[1]),
                              second->addField(QStringLiteral("User name"), fields[2])};
        form.resize(520, 400);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(allEqual(fieldStarts(form, fields)));
        const int before = fields[0]->mapTo(&form, QPoint()).x();
        change(*second, rows);
        // The last field's row has just been removed, so its pointer must leave the list before
        // positions are measured again.
        if (!wider)
            fields.removeLast();
        // Both conditions are needed together: before the new layout runs the fields are still
        // aligned at their old place, so alignment alone would pass too early.
        QTRY_VERIFY(allEqual(fieldStarts(form, fields)) && fields[0]->mapTo(&form, QPoint()).x() != before);
        QCOMPARE(fields[0]->mapTo(&form, QPoint()).x() > before, wider);
    }

    // A page shorter than its form scrolls; it never squeezes the rows' padding to fit.
    void aShortPageScrollsInsteadOfSqueezingItsRows_data() {
        QTest::addColumn<QString>("footer");
        QTest::newRow("rows only") << QString();
        QTest::newRow("rows and a wrapped note") << QStringLiteral("A note long enough to wrap onto a second line "
                                                                   "when the page is as narrow as this one is.");
    }
    void aShortPageScrollsInsteadOfSqueezingItsRows() {
        QFETCH(QString, footer);
        FormPage page;
        for (int i = 0; i < 3; ++i) {
            FormSection* section = page.form()->addSection(QStringLiteral("Pair %1").arg(i + 1), footer);
            section->addField(QStringLiteral("Source"), new QLineEdit);
            section->addField(QStringLiteral("Target"), new QLineEdit);
        }
        page.resize(360, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // A maximum above 0 means the content is taller than the 200 pixel page. Only then does
        // the height check below show that rows kept their size under pressure.
        QTRY_VERIFY(page.verticalScrollBar()->maximum() > 0);
        for (const QWidget* row : page.findChildren<QWidget*>(QStringLiteral("form.row")))
            QCOMPARE(row->height(), row->sizeHint().height());
    }

    void separatorsStandBetweenShownRows() {
        FormSection section(QStringLiteral("Authentication"));
        QList<QWidget*> rows{new QLabel(QStringLiteral("one")), new QLabel(QStringLiteral("two")),
                             new QLabel(QStringLiteral("three"))};
        for (QWidget* row : rows)
            section.addRow(row);
        section.show();
        // One separator stands between two shown rows, so the count is the shown rows less one:
        // three rows give 2, hiding the middle one gives 1, and a single row gives 0.
        QCOMPARE(shownSeparators(section), 2);
        rows[1]->hide();
        QCOMPARE(shownSeparators(section), 1);
        rows[0]->hide();
        QCOMPARE(shownSeparators(section), 0);
        rows[1]->show();
        QCOMPARE(shownSeparators(section), 1);
        // The wrapper around a hidden row must be hidden too, otherwise its padding would leave an
        // empty strip.
        QVERIFY(!rows[0]->parentWidget()->isVisibleTo(&section));
        // Keeps only the first row, which is still hidden. It counts as a row all the same, but it
        // needs no separator.
        section.removeRows(1);
        QCOMPARE(section.rowCount(), 1);
        QCOMPARE(shownSeparators(section), 0);
    }
};

QTEST_MAIN(TestFormLayout)
#include "TestFormLayout.moc"
