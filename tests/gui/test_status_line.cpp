// The status line between the bottom buttons: the shown table's record count
// and the current row, and the single-table exports' result in one line
// instead of a box.
#include <QFileInfo>
#include <QProgressBar>

#include "GuiTest.h"
#include "GuiTestMain.h"
#include "SampleDatabase.h"
#include "StatusLine.h"

using namespace guitest;
using qelm::testdb::Type;

namespace {

// "people": five records of an int and a name.
DatabaseBuilder People() {
    // Each record's n runs down from 50, so records 1 to 5 hold 50, 49, 48, 47, 46, and sorting by
    // n reverses their order.
    DatabaseBuilder b;
    auto& t = b.AddTable("people", 200, {{"n", Type::Int, 4}, {"name", Type::Char, 8}});
    for (std::uint32_t i = 0; i < 5; ++i) b.AddRecord(t, Record().Int(50 - i).Char("p" + std::to_string(i), 8).Raw(std::string(12, '\x01')));
    // A second table with no records, for the count without a row.
    AddIntTable(b, "empty", 201, 0);
    return b;
}

// The status line names the file by its absolute path with the platform's separators, so expected
// texts are built the same way from whatever tmp.Path returns.
QString Native(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name.
class StatusLine : public QObject {
    Q_OBJECT
private slots:
    void countsAreGroupedByThrees_data();
    void countsAreGroupedByThrees();
    void recordsAndTheCurrentRow();
    void singleTableExportsSayWhereInOneLine_data();
    void singleTableExportsSayWhereInOneLine();
    void theProgressBarTakesItsPlaceWhileItShows();
    void aDamagedFileSaysSoInOneLine_data();
    void aDamagedFileSaysSoInOneLine();
    void theWholeDatabaseExportCountsTheFilesFindings();
};

// Groups of three digits are joined by a no-break space, U+00A0: 4722834 becomes "4", "722", "834"
// with two such spaces, and numbers below 1000 have none.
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
    // Count is called on the class, so no window is needed.
    QCOMPARE(TStatusLine::Count(n), text);
}

// The table line follows what is shown: it is empty with no table, gives the record count and the
// current row for a table, and drops the row for an empty table.
void StatusLine::recordsAndTheCurrentRow() {
    Opened opened(People());
    Window& w = opened.w;
    TStatusLine& status = *w.form->lblStatus;
    QCOMPARE(status.TableLine(), QString());
    w.ShowTable(QStringLiteral("people"));
    // After ShowTable the first record is current, and that is row 1.
    QCOMPARE(status.TableLine(), QStringLiteral("Записей: 5, строка 1"));
    TStringGrid& grid = *w.form->gridFields;
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(status.TableLine(), QStringLiteral("Записей: 5, строка 3"));
    // Sorted (by n, which runs backwards), the row is the place as shown:
    // the current record, number 3, is still the third.
    grid.SortByColumn(1);
    // The sort finishes later, so cells are read only after WaitSorted returns true, within 60
    // seconds.
    QVERIFY(grid.WaitSorted(std::chrono::milliseconds(60000)));
    QCOMPARE(w.Cell(grid.Row(), 0), QStringLiteral("3"));
    QCOMPARE(status.TableLine(), QStringLiteral("Записей: 5, строка 3"));
    // One step down gives place 4 as shown, whichever record sits there.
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

// The grid rows go through the export button; the raw row goes through the tree's popup item.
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
        // Opens the popup first, as the user would, before its item is triggered.
        w.form->PopupMenu1Popup();
        w.form->mnRawExport->trigger();
    }
    QVERIFY(QFileInfo(out).size() > 0);
    QVERIFY2(w.shown.informations.isEmpty(), qPrintable(w.shown.informations.join(u'\n')));
    QVERIFY(w.shown.errors.isEmpty());
    // The result replaces a box: one message with the native path and the record count.
    QCOMPARE(w.form->lblStatus->Message(), QStringLiteral("Сохранено: %1, записей: 5").arg(Native(out)));
    // Its table line stays.
    QCOMPARE(w.form->lblStatus->TableLine(), QStringLiteral("Записей: 5, строка 1"));
    QVERIFY(w.form->lblStatus->toolTip().contains(Native(out)));
}

// A bare window with no file: showing the progress bar hides the status line and puts the bar at
// the same left edge; hiding it brings the line back.
void StatusLine::theProgressBarTakesItsPlaceWhileItShows() {
    Window w;
    QVERIFY(w.form->lblStatus->isVisible());
    w.form->prgDisplay->show();
    QVERIFY(!w.form->lblStatus->isVisible());
    QCOMPARE(w.form->prgDisplay->geometry().left(), w.form->lblStatus->geometry().left());
    w.form->prgDisplay->hide();
    QVERIFY(w.form->lblStatus->isVisible());
}

namespace {

// The bytes of a file image.
QByteArray Bytes(const qelm::testdb::FileImage& image) {
    const std::string bytes = image.Bytes();
    // Copies the builder's std::string bytes into a QByteArray of the same size.
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
QByteArray Built(const DatabaseBuilder& builder) { return Bytes(builder.Build()); }

// Returns the path of the written file, or an empty string if it could not be opened or was
// written short; callers check for the empty path.
QString Write(const TempFile& tmp, const QByteArray& bytes) {
    const QString path = tmp.Path();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return path;
}

// The sample cut to its first three pages: the directory and "systables",
// without the pages of "sysfields" and of the tables.
QByteArray CutToThreePages() { return Bytes(qelm::testdb::SampleDatabase()).left(3 * 8192); }

}  // namespace

// A sound file expects no message. A cut one expects a "damaged" prefix followed by details.
// Random and empty bytes expect "not a qelm_data.00 database".
void StatusLine::aDamagedFileSaysSoInOneLine_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // 5 × 8192 = 40960 bytes, all overwritten below.
    QByteArray random(5 * 8192, '\0');
    std::uint32_t x = 2463534242u;  // a fixed xorshift stream
    for (char& c : random) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Keeps the low eight bits of each state, so every run feeds the same bytes.
        c = static_cast<char>(x);
    }
    QTest::newRow("sound") << Built(People()) << QString();
    QTest::newRow("cut to 3 pages") << CutToThreePages() << QStringLiteral("Файл повреждён: ");
    QTest::newRow("random bytes") << random << QStringLiteral("Файл не похож на базу qelm_data.00");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("Файл не похож на базу qelm_data.00");
}

void StatusLine::aDamagedFileSaysSoInOneLine() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TempFile tmp;
    const QString path = Write(tmp, bytes);
    QVERIFY(!path.isEmpty());
    Window w;
    w.Open(path);
    QVERIFY2(w.shown.errors.isEmpty(), qPrintable(w.shown.errors.join(u'\n')));
    // One line in the status line, no box.
    QVERIFY(w.shown.informations.isEmpty());
    const QString shown = w.form->lblStatus->Message();
    // An empty expected message means the line must stay empty; otherwise only its start is
    // compared.
    QVERIFY2(message.isEmpty() ? shown.isEmpty() : shown.startsWith(message), qPrintable(shown));
    QVERIFY(!shown.contains(u'\n'));
    // The damaged message must add something after its prefix.
    if (message.startsWith(QStringLiteral("Файл повреждён"))) QVERIFY(shown.size() > message.size());
    // Another file, sound: the line goes.
    TempFile other;
    w.Open(Save(People(), other));
    QCOMPARE(w.form->lblStatus->Message(), QString());
}

// The file cut to three pages yields findings on open. Exporting the whole database must list each
// finding in its one box and still report the save in the status line.
void StatusLine::theWholeDatabaseExportCountsTheFilesFindings() {
    TempFile tmp;
    Window w;
    w.Open(Write(tmp, CutToThreePages()));
    const QStringList findings = w.form->Health().Findings();
    // Without findings the checks below would prove nothing.
    QVERIFY(!findings.isEmpty());
    const QString out = tmp.Path(QStringLiteral("cut.sqlite"));
    w.save.answers.push_back(out);
    w.form->PopupMenu1Popup();
    w.form->mnDatabaseExport->trigger();
    QVERIFY(w.shown.errors.isEmpty());
    QCOMPARE(w.shown.informations.size(), 1);
    const QString box = w.shown.informations[0];
    QVERIFY2(!box.contains(QStringLiteral("Предупреждений нет")), qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral("Предупреждения:")), qPrintable(box));
    for (const QString& finding : findings) QVERIFY2(box.contains(finding), qPrintable(box));
    QVERIFY(w.form->lblStatus->Message().startsWith(QStringLiteral("Сохранено: ")));
}

QELM_GUI_TEST(StatusLine)
#include "test_status_line.moc"
