// The status line between the bottom buttons: the shown table's record count
// and the current row, and the single-table exports' result in one line
// instead of a box.
#include <QFileInfo>
#include <QProgressBar>

#include "GuiTest.h"
#include "StatusLine.h"

using namespace guitest;
using qelm::testdb::Type;

namespace {

// "people": five records of an int and a name.
DatabaseBuilder People() {
    DatabaseBuilder b;
    auto& t = b.AddTable("people", 200, {{"n", Type::Int, 4}, {"name", Type::Char, 8}});
    for (std::uint32_t i = 0; i < 5; ++i) b.AddRecord(t, Record().Int(50 - i).Char("p" + std::to_string(i), 8).Raw(std::string(12, '\x01')));
    AddIntTable(b, "empty", 201, 0);
    return b;
}

QString Native(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

}  // namespace

class StatusLine : public QObject {
    Q_OBJECT
private slots:
    void countsAreGroupedByThrees_data();
    void countsAreGroupedByThrees();
    void recordsAndTheCurrentRow();
    void singleTableExportsSayWhereInOneLine_data();
    void singleTableExportsSayWhereInOneLine();
    void theProgressBarTakesItsPlaceWhileItShows();
};

void StatusLine::countsAreGroupedByThrees_data() {
    QTest::addColumn<quint64>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << quint64(0) << QStringLiteral("0");
    QTest::newRow("999") << quint64(999) << QStringLiteral("999");
    QTest::newRow("1000") << quint64(1000) << QStringLiteral("1\u00A0000");
    QTest::newRow("12345") << quint64(12345) << QStringLiteral("12\u00A0345");
    QTest::newRow("4722834") << quint64(4722834) << QStringLiteral("4\u00A0722\u00A0834");
}

void StatusLine::countsAreGroupedByThrees() {
    QFETCH(quint64, n);
    QFETCH(QString, text);
    QCOMPARE(TStatusLine::Count(n), text);
}

void StatusLine::recordsAndTheCurrentRow() {
    Opened opened(People());
    Window& w = opened.w;
    TStatusLine& status = *w.form->lblStatus;
    QCOMPARE(status.TableLine(), QString());
    w.ShowTable(QStringLiteral("people"));
    QCOMPARE(status.TableLine(), QStringLiteral("Записей: 5, строка 1"));
    TStringGrid& grid = *w.form->gridFields;
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(status.TableLine(), QStringLiteral("Записей: 5, строка 3"));
    // Sorted (by n, which runs backwards), the row is the place as shown:
    // the current record, number 3, is still the third.
    grid.SortByColumn(1);
    QVERIFY(grid.WaitSorted(std::chrono::milliseconds(60000)));
    QCOMPARE(w.Cell(grid.Row(), 0), QStringLiteral("3"));
    QCOMPARE(status.TableLine(), QStringLiteral("Записей: 5, строка 3"));
    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(status.TableLine(), QStringLiteral("Записей: 5, строка 4"));
    // A table without records: no row.
    w.ShowTable(QStringLiteral("empty"));
    QCOMPARE(status.TableLine(), QStringLiteral("Записей: 0"));
    // Another file: no table.
    w.Open(Save(People(), opened.tmp, QStringLiteral("b_qelm_data.00")));
    QCOMPARE(status.TableLine(), QString());
    QVERIFY(status.toolTip().isEmpty());
}

void StatusLine::singleTableExportsSayWhereInOneLine_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");
    QTest::newRow("xls") << QStringLiteral("grid") << QStringLiteral("people.xls");
    QTest::newRow("xlsx") << QStringLiteral("grid") << QStringLiteral("people.xlsx");
    QTest::newRow("raw") << QStringLiteral("raw") << QStringLiteral("people.tbl");
}

void StatusLine::singleTableExportsSayWhereInOneLine() {
    QFETCH(QString, command);
    QFETCH(QString, name);
    Opened opened(People());
    Window& w = opened.w;
    w.ShowTable(QStringLiteral("people"));
    const QString out = opened.tmp.Path(name);
    w.save.answers.push_back(out);
    if (command == QLatin1String("grid")) {
        // The runner cannot tell the filter: the name's extension tells.
        w.form->btnExport->click();
    } else {
        w.form->PopupMenu1Popup();
        w.form->mnRawExport->trigger();
    }
    QVERIFY(QFileInfo(out).size() > 0);
    QVERIFY2(w.shown.informations.isEmpty(), qPrintable(w.shown.informations.join(u'\n')));
    QVERIFY(w.shown.errors.isEmpty());
    QCOMPARE(w.form->lblStatus->Message(), QStringLiteral("Сохранено: %1, записей: 5").arg(Native(out)));
    // Its table line stays.
    QCOMPARE(w.form->lblStatus->TableLine(), QStringLiteral("Записей: 5, строка 1"));
    QVERIFY(w.form->lblStatus->toolTip().contains(Native(out)));
}

void StatusLine::theProgressBarTakesItsPlaceWhileItShows() {
    Window w;
    QVERIFY(w.form->lblStatus->isVisible());
    w.form->prgDisplay->show();
    QVERIFY(!w.form->lblStatus->isVisible());
    QCOMPARE(w.form->prgDisplay->geometry().left(), w.form->lblStatus->geometry().left());
    w.form->prgDisplay->hide();
    QVERIFY(w.form->lblStatus->isVisible());
}

QTEST_MAIN(StatusLine)
#include "test_status_line.moc"
