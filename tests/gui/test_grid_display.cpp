// The table view: what the grid holds after a table is shown, its column
// widths, the current cell, edits in place and copying.
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineEdit>
#include <random>

#include "AnsiText.h"
#include "ColumnWidths.h"
#include "DamagedDatabases.h"
#include "GridExportSource.h"
#include "GuiTest.h"
#include "GuiTestMain.h"
#include "TableGrid.h"

using namespace guitest;
using qelm::testdb::Type;

// QtTest runs each private slot below as one test case, in declaration order, and each one builds
// its own database and window.
class GridDisplay : public QObject {
    Q_OBJECT
private slots:
    void headerRowsDescribeTheFields();
    void recordsAreNumberedAcrossPages();
    void fewerRecordsLeaveNoTraceOfMore();
    // QtTest runs tableWithoutRecordsOrFields once for every row this adds, fetching the columns
    // by name with QFETCH.
    void tableWithoutRecordsOrFields_data();
    void tableWithoutRecordsOrFields();
    void columnsAreAsWideAsTheirWidestText();
    void textWidthsMatchTheFontMetrics();
    void widestTextsSkippingTheNarrowEqualTheFullMeasure();
    void textsLikeTheLastMeasuredEqualTheFullMeasure();
    void currentCellIsFirstFieldOfFirstRecordInView();
    void editsChangeWhatIsShownAndExported();
    void copyGivesTabSeparatedCells();
    void cellsWidthsAndExportEqualTheWholeGrid_data();
    void cellsWidthsAndExportEqualTheWholeGrid();
    void editsSurviveScrollingAwayAndBack();
    void scrollingDownAndBackDecodesEachRowOnce();
};

// Five declared fields plus 12 trailing record bytes give seven columns: the record number, one
// per field, and "Unk Data" for the bytes that no field covers.
void GridDisplay::headerRowsDescribeTheFields() {
    DatabaseBuilder b;
    auto& t = b.AddTable("pbphoneline", 200,
                         {{"Flag", Type::Byte, 1},
                          {"Name", Type::VarChar, 5, -1},
                          {"Stamp", Type::DateTime, 8, 8},
                          {"Odd", Type::Char, 20, 3},
                          {"Unsized", Type::Int, -1, -1}},
                         -1);
    b.AddRecord(t, Record().Byte(7).VarChar("abc", 5).DateTime(0).Char("xyz", 3).Int(9).Raw(std::string(12, '\x01')));
    Opened opened(b);
    Window& w = opened.w;
    w.ShowTable(QStringLiteral("pbphoneline"));
    QVERIFY(w.shown.errors.isEmpty());
    QCOMPARE(w.form->gridFields->ColCount(), 7);
    // Three heading rows (Field, Type and Length) stay fixed above the records, and the
    // record-number column stays fixed at the left.
    QCOMPARE(w.form->gridFields->FixedRows(), 3);
    QCOMPARE(w.form->gridFields->FixedCols(), 1);
    QCOMPARE(w.Row(0), (QStringList{"Field", "Flag", "Name", "Stamp", "Odd", "Unsized", "Unk Data"}));
    QCOMPARE(w.Row(1), (QStringList{"Type", "byte", "varchar", "18", "char", "int", ""}));
    // The -1 length of "Unsized" is shown as an unsigned 32-bit number, 2^32 - 1 = 4294967295. The
    // "Unk Data" length is the count of leftover bytes, 12.
    QCOMPARE(w.Row(2), (QStringList{"Length", "1", "5", "8", "3", "4294967295", "12"}));
    QCOMPARE(w.Cell(3, 0), QStringLiteral("1"));
    // Each of the 12 leftover 0x01 bytes is shown as two hex digits, which gives 24 characters.
    QCOMPARE(w.Cell(3, 6), QStringLiteral("010101010101010101010101"));
}

void GridDisplay::recordsAreNumberedAcrossPages() {
    DatabaseBuilder b;
    // With two records per page, the five records span three pages, yet the numbers in column 0
    // run 1 to 5 without restarting.
    b.recordsPerPage = 2;
    AddIntTable(b, "task", 200, 5, 100);
    Opened opened(b);
    Window& w = opened.w;
    w.ShowTable(QStringLiteral("task"));
    // 3 heading rows + 5 records = 8 rows.
    QCOMPARE(w.form->gridFields->RowCount(), 8);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(w.Cell(3 + i, 0), QString::number(i + 1));
        QCOMPARE(w.Cell(3 + i, 1), QString::number(100 + i));
    }
}

void GridDisplay::fewerRecordsLeaveNoTraceOfMore() {
    DatabaseBuilder b;
    AddIntTable(b, "big", 200, 500);
    // "small" has the same layout but only two records, starting at value 7. Showing it after
    // "big" checks that none of big's 503 rows remain.
    AddIntTable(b, "small", 201, 2, 7);
    Opened opened(b);
    Window& w = opened.w;
    w.ShowTable(QStringLiteral("big"));
    QCOMPARE(w.form->gridFields->RowCount(), 503);
    QCOMPARE(w.Cell(502, 0), QStringLiteral("500"));
    w.ShowTable(QStringLiteral("small"));
    QCOMPARE(w.form->gridFields->RowCount(), 5);
    QCOMPARE(w.Row(3), (QStringList{"1", "7", "0A0A0A0A0A0A0A0A0A0A0A0A"}));
    QCOMPARE(w.Row(4), (QStringList{"2", "8", "0A0A0A0A0A0A0A0A0A0A0A0A"}));
}

void GridDisplay::tableWithoutRecordsOrFields_data() {
    QTest::addColumn<int>("fields");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("row3");
    // Three fields and no record: 5 columns (number, F0 to F2, Unk Data) and 4 rows, where the
    // fourth is one blank record row.
    QTest::newRow("three fields, no record") << 3 << 0 << 5 << 4 << QStringList{"", "", "", "", ""};
    // No field and two records: 2 columns (number and Unk Data) and 5 rows, and each record is all
    // leftover bytes.
    QTest::newRow("no field, two records") << 0 << 2 << 2 << 5 << QStringList{"1", "0B0B0B0B0B0B0B0B0B0B0B0B"};
}

void GridDisplay::tableWithoutRecordsOrFields() {
    QFETCH(int, fields);
    QFETCH(int, records);
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(QStringList, row3);
    DatabaseBuilder b;
    std::vector<FieldDef> fieldRows;
    for (int i = 0; i < fields; ++i) fieldRows.push_back({"F" + std::to_string(i), Type::Int, 4});
    auto& t = b.AddTable("odd", 200, fieldRows, fields * 4);
    for (int i = 0; i < records; ++i) b.AddRecord(t, Record().Raw(std::string(12, '\x0B')));
    // "wide" has 6 columns and 12 rows, more than either "odd" case, so any stale cell would be
    // caught by the comparisons below.
    auto& wide = b.AddTable("wide", 201, {{"A", Type::Int, 4}, {"B", Type::Int, 4}, {"C", Type::Int, 4}, {"D", Type::Int, 4}});
    for (int i = 0; i < 9; ++i) b.AddRecord(wide, Record().Int(1).Int(2).Int(3).Int(4).Raw(std::string(12, '\0')));
    Opened opened(b);
    Window& w = opened.w;
    // A larger table first, so that leftovers would show.
    w.ShowTable(QStringLiteral("wide"));
    w.ShowTable(QStringLiteral("odd"));
    QCOMPARE(w.form->gridFields->ColCount(), cols);
    QCOMPARE(w.form->gridFields->RowCount(), rows);
    QCOMPARE(w.Row(0).first(), QStringLiteral("Field"));
    QCOMPARE(w.Row(0).last(), QStringLiteral("Unk Data"));
    QCOMPARE(w.Row(3), row3);
    // Even with a blank row, or only the Unk Data column, the current cell lands on the first
    // record row and first data column.
    QCOMPARE(w.form->gridFields->Row(), 3);
    QCOMPARE(w.form->gridFields->Col(), 1);
}

void GridDisplay::columnsAreAsWideAsTheirWidestText() {
    DatabaseBuilder b;
    auto& t = b.AddTable("calendar", 200, {{"A_very_long_field_name_here", Type::Int, 4}, {"S", Type::Char, 24}});
    b.AddRecord(t, Record().Int(1).Char("short", 24).Raw(std::string(12, '\0')));
    b.AddRecord(t, Record().Int(4000000000u).Char("WWWWWWWWWWWWWWWWWWWWWWWW", 24).Raw(std::string(12, '\0')));
    Opened opened(b);
    Window& w = opened.w;
    w.ShowTable(QStringLiteral("calendar"));
    const TStringGrid& grid = *w.form->gridFields;
    const QFontMetrics metrics(grid.font());
    for (int c = 0; c < grid.ColCount(); ++c) {
        int widest = 0;
        for (int r = 0; r < grid.RowCount(); ++r) widest = std::max(widest, metrics.horizontalAdvance(w.Cell(r, c)));
        // Each column is the widest advance in it, headings included, plus 4 pixels. A widest text
        // of 100 gives 104.
        QCOMPARE(grid.ColWidth(c), widest + 1 + 3);
    }
    // The long name decides its column, not the short numbers under it.
    QCOMPARE(grid.ColWidth(1), metrics.horizontalAdvance(QStringLiteral("A_very_long_field_name_here")) + 4);
}

void GridDisplay::textWidthsMatchTheFontMetrics() {
    Window w;
    const TStringGrid& grid = *w.form->gridFields;
    const QFontMetrics metrics(grid.font());
    // A fixed seed makes the 3000 random texts the same on every run.
    std::mt19937 random(1251);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 40);
    for (int i = 0; i < 3000; ++i) {
        std::string text(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : text) c = static_cast<char>(byte(random));
        const QString unicode = QString::fromStdU16String(qelm::AnsiToUtf16(text));
        // The grid measures the raw bytes, and the reference measures their Unicode conversion, so
        // both must agree for every byte value, 0x00 included.
        QCOMPARE(grid.Measure().Width(text), metrics.horizontalAdvance(unicode));
    }
}

void GridDisplay::widestTextsSkippingTheNarrowEqualTheFullMeasure() {
    // Numbers of every length up to 12 digits, any digits, some with a sign,
    // a space or a control character, among ASCII and other texts, in
    // several fonts: the widest of each
    // column is the widest text measured one by one, though most texts are
    // never measured.
    std::mt19937 random(866);
    // byte starts at 32, so only column 3 gets bytes from 0x80 up, and it never gets control bytes
    // below 32.
    std::uniform_int_distribution<int> digit('0', '9'), ascii(' ', '~'), byte(32, 255), length(0, 12), kind(0, 9);
    std::vector<std::vector<std::string>> columns(4);
    for (std::size_t col = 0; col < columns.size(); ++col) {
        for (int i = 0; i < 4000; ++i) {
            std::string text(static_cast<std::size_t>(length(random)), '\0');
            const int k = kind(random);
            for (char& c : text)
                c = static_cast<char>(col == 3 && k == 0 ? byte(random) : col == 2 && k >= 3 ? ascii(random) : digit(random));
            if (col == 1 && k == 3 && !text.empty()) text.back() = '\x7F';
            if (k == 1 && !text.empty()) text[0] = '-';
            if (k == 2 && !text.empty()) text[text.size() / 2] = ' ';
            columns[col].push_back(std::move(text));
        }
    }
    QStringList families = QFontDatabase::families();
    // The default family goes first, so it is tested even when the system lists fewer than four
    // families.
    families.prepend(QFont().family());
    for (int f = 0; f < std::min<int>(families.size(), 4); ++f) {
        QFont font(families[f], 8 + 3 * f);
        font.setKerning(false);
        const TextWidth measure(font);
        // In the order given, then narrowest first, where each text may
        // beat the widest so far by the least.
        for (const bool ascending : {false, true}) {
            ColumnWidths widths(measure, columns.size());
            std::vector<int> expected(columns.size(), 0);
            for (std::size_t col = 0; col < columns.size(); ++col) {
                std::vector<std::string> texts = columns[col];
                // The stable sort by measured width makes every new text only just wider, or no
                // wider, than the widest so far.
                if (ascending)
                    std::stable_sort(texts.begin(), texts.end(), [&](const std::string& a, const std::string& b) {
                        return measure.Width(std::string_view(a)) < measure.Width(std::string_view(b));
                    });
                for (const std::string& text : texts) {
                    widths.Add(col, std::string_view(text));
                    expected[col] = std::max(expected[col], measure.Width(std::string_view(text)));
                }
            }
            // Widest() gives one width per column, and each must match the maximum taken over
            // every text measured directly.
            QCOMPARE(widths.Widest(), expected);
        }
    }
}

void GridDisplay::textsLikeTheLastMeasuredEqualTheFullMeasure() {
    // A text after one of its length that it matches but for one byte: a
    // digit there in the first, any byte in the second (a column per byte
    // value), at the start, the middle and the end of texts short and long
    // (within one word, across words, in the word that overlaps the one
    // before it), in several fonts. Only a digit in place of a digit, in a
    // font whose digits have one advance, leaves the width as it was.
    QStringList families = QFontDatabase::families();
    families.prepend(QFont().family());
    for (int f = 0; f < std::min<int>(families.size(), 4); ++f) {
        QFont font(families[f], 9 + 2 * f);
        font.setKerning(false);
        const TextWidth measure(font);
        for (const std::size_t length : {1, 2, 3, 5, 8, 9, 13, 16, 17, 24}) {
            for (const std::size_t at : {std::size_t(0), length / 2, length - 1}) {
                std::string first(length, '\0');
                // Every third byte is 'x' and the rest are digits. Length 5 gives "x12x4", and at
                // = 2 then makes it "x11x4".
                for (std::size_t i = 0; i < length; ++i) first[i] = i % 3 == 0 ? 'x' : static_cast<char>('0' + i % 10);
                first[at] = '1';
                // One column per byte value keeps each first/second pair apart from the others, so
                // each byte's result is checked alone.
                ColumnWidths widths(measure, 256);
                std::vector<int> expected(256, 0);
                for (int b = 0; b < 256; ++b) {
                    std::string second = first;
                    second[at] = static_cast<char>(b);
                    // first is added just before second, so second always follows a text of its
                    // own length that differs at the single position at.
                    widths.Add(static_cast<std::size_t>(b), std::string_view(first));
                    widths.Add(static_cast<std::size_t>(b), std::string_view(second));
                    expected[static_cast<std::size_t>(b)] =
                        std::max(measure.Width(std::string_view(first)), measure.Width(std::string_view(second)));
                }
                QCOMPARE(widths.Widest(), expected);
            }
        }
    }
}

void GridDisplay::currentCellIsFirstFieldOfFirstRecordInView() {
    TaskShown shown(300);
    TStringGrid& grid = shown.Grid();
    // Moving to row 290 of 303 scrolls the view, as the next check confirms, so the reset has
    // something to undo.
    grid.SetCurrentCell(290, 2);
    QVERIFY(grid.TopRow() > 3);
    // Clicking the table's node again shows it anew, which puts the current cell on (3, 1) and
    // scrolls back to the top.
    shown.w.Click(shown.task);
    QCOMPARE(grid.Row(), 3);
    QCOMPARE(grid.Col(), 1);
    QCOMPARE(grid.TopRow(), 3);
    QVERIFY(!grid.CellRect(3, 1).isEmpty());
    // QRect takes x, y, width, height, so this is column 1, row 3, a single cell.
    QCOMPARE(grid.Selection(), QRect(1, 3, 1, 1));
}

void GridDisplay::editsChangeWhatIsShownAndExported() {
    TaskShown shown(3);
    Window& w = shown.w;
    TStringGrid& grid = shown.Grid();
    grid.setFocus();
    grid.SetCurrentCell(4, 1);
    // Typing starts the editor with what was typed.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("Ж"));
    QApplication::sendEvent(&grid, &typed);
    QVERIFY(grid.IsEditing());
    QTest::keyClick(grid.Editor(), Qt::Key_9);
    QTest::keyClick(grid.Editor(), Qt::Key_Return);
    QVERIFY(!grid.IsEditing());
    QCOMPARE(w.Cell(4, 1), QStringLiteral("Ж9"));
    const GridExportSource source(grid.Model());
    // The export holds the cell in the one-byte encoding, with 0xC6 for "Ж". The literal is split
    // so that "9" is not read into the hex escape.
    QCOMPARE(source.Cell(4, 1), std::string("\xC6" "9"));
    QCOMPARE(source.Cell(3, 1), std::string("1"));
    // Escape leaves the cell as it was; headings are never edited.
    QTest::keyClick(&grid, Qt::Key_F2);
    QTest::keyClicks(grid.Editor(), QStringLiteral("zzz"));
    QTest::keyClick(grid.Editor(), Qt::Key_Escape);
    QCOMPARE(w.Cell(4, 1), QStringLiteral("Ж9"));
    // The database is untouched: showing the table again drops the edit.
    w.Click(shown.task);
    QCOMPARE(w.Cell(4, 1), QStringLiteral("2"));
}

void GridDisplay::copyGivesTabSeparatedCells() {
    TaskShown shown(3, 40);
    TStringGrid& grid = shown.Grid();
    grid.setFocus();
    // From the current cell (3, 1), Shift+Down and Shift+Right extend the selection to rows 3 to 4
    // and columns 1 to 2.
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    // Cells are joined with tabs and rows with a newline, and no newline follows the last row.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("40\t0A0A0A0A0A0A0A0A0A0A0A0A\n41\t0A0A0A0A0A0A0A0A0A0A0A0A"));
}

void GridDisplay::cellsWidthsAndExportEqualTheWholeGrid_data() {
    QTest::addColumn<int>("index");
    const std::vector<qelm::testdb::DamagedCase> cases = qelm::testdb::DamagedCases();
    // Each row carries only an index and is named by the case's description, because the test
    // builds the cases again itself.
    for (std::size_t i = 0; i < cases.size(); ++i) QTest::newRow(cases[i].what.c_str()) << static_cast<int>(i);
}

void GridDisplay::cellsWidthsAndExportEqualTheWholeGrid() {
    QFETCH(int, index);
    const qelm::testdb::DamagedCase damaged = std::move(qelm::testdb::DamagedCases()[static_cast<std::size_t>(index)]);
    TempFile tmp;
    const QString path = tmp.Path();
    damaged.image.Save(FileSystemPath(path));
    Window w;
    w.Open(path);
    for (const std::string& name : damaged.tables) {
        const QString text = FromAnsi(name);
        // Tables whose names start with "sys" are looked for under "System Tables" and all others
        // under "User Tables".
        QTreeWidgetItem* node = w.Node(text.startsWith(QLatin1String("sys")) ? QStringLiteral("System Tables") : QStringLiteral("User Tables"), text);
        QVERIFY2(node != nullptr, name.c_str());
        w.Click(node);
        QVERIFY(w.shown.errors.isEmpty());
        // The expected grid is built from the same opened database, so the shown text, the export
        // and the widths are all checked against one source.
        const qelm::GridText expected = qelm::BuildTableGrid(w.form->Database(), *qelm::FindTable(w.form->Database(), name));
        const TStringGrid& grid = *w.form->gridFields;
        QCOMPARE(static_cast<std::size_t>(grid.RowCount()), expected.RowCount());
        QCOMPARE(static_cast<std::size_t>(grid.ColCount()), expected.ColCount());
        const GridExportSource exported(grid.Model());
        std::vector<int> widest(expected.ColCount(), 0);
        for (std::size_t r = 0; r < expected.RowCount(); ++r) {
            for (std::size_t c = 0; c < expected.ColCount(); ++c) {
                const std::string_view cell = expected.Cell(r, c);
                // QFAIL names the table, row and column of the first cell that differs.
                if (w.Cell(static_cast<int>(r), static_cast<int>(c)) != FromAnsi(cell))
                    QFAIL(qPrintable(QStringLiteral("%1: row %2, column %3").arg(text).arg(r).arg(c)));
                if (exported.Cell(r, c) != cell) QFAIL(qPrintable(QStringLiteral("exported %1: row %2, column %3").arg(text).arg(r).arg(c)));
                // Widths are measured on the raw one-byte cell text, as the grid measures it.
                widest[c] = std::max(widest[c], grid.Measure().Width(cell));
            }
        }
        for (std::size_t c = 0; c < widest.size(); ++c) QCOMPARE(grid.ColWidth(static_cast<int>(c)), widest[c] + 1 + 3);
        // Ctrl+C of every cell below the headings: the same texts, a tab
        // between cells and a line break between rows.
        QString copied;
        // The expected copy skips the heading rows and column 0, the record numbers, to match the
        // range selected below.
        for (std::size_t r = qelm::HeaderRowCount; r < expected.RowCount(); ++r) {
            if (r > qelm::HeaderRowCount) copied += QLatin1Char('\n');
            for (std::size_t c = 1; c < expected.ColCount(); ++c) {
                if (c > 1) copied += QLatin1Char('\t');
                copied += FromAnsi(expected.Cell(r, c));
            }
        }
        // SelectRange takes top row, left column, bottom row and right column.
        w.form->gridFields->SelectRange(static_cast<int>(qelm::HeaderRowCount), 1, grid.RowCount() - 1, grid.ColCount() - 1);
        QCOMPARE(grid.SelectionText(), copied);
    }
}

void GridDisplay::editsSurviveScrollingAwayAndBack() {
    // 20000 records fill rows 3 to 20002, and record n shows n in column 1.
    TaskShown shown(20000);
    Window& w = shown.w;
    TStringGrid& grid = shown.Grid();
    grid.setFocus();
    grid.SetCurrentCell(5, 1);
    QTest::keyClick(&grid, Qt::Key_F2);
    // Setting the editor's text directly gives it Cyrillic text without typing it key by key.
    grid.Editor()->setText(QStringLiteral("правка"));
    QTest::keyClick(grid.Editor(), Qt::Key_Return);
    // Away to the last row, every row read on the way, and back.
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(grid.Row(), 20002);
    QVERIFY(grid.TopRow() > 19000);
    // Heading rows are compared with themselves, so only record rows are checked, each against r -
    // 2 apart from the edited row 5.
    for (int r = 0; r < grid.RowCount(); ++r) QCOMPARE(w.Cell(r, 1), r < 3 ? w.Cell(r, 1) : r == 5 ? QStringLiteral("правка") : QString::number(r - 2));
    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(grid.TopRow(), 3);
    QCOMPARE(w.Cell(5, 1), QStringLiteral("правка"));
    QCOMPARE(w.Cell(6, 1), QStringLiteral("4"));
    const GridExportSource exported(grid.Model());
    // The edit is exported as its six one-byte encoded characters.
    QCOMPARE(exported.Cell(5, 1), std::string("\xEF\xF0\xE0\xE2\xEA\xE0"));
    QCOMPARE(exported.Cell(20002, 1), std::string("20000"));
    grid.SelectRange(4, 1, 6, 2);
    const QString trailer = QStringLiteral("0A0A0A0A0A0A0A0A0A0A0A0A");
    // Rows 4 to 6 hold records 2, 3 (edited) and 4, each followed by its 12 0x0A bytes in hex.
    QCOMPARE(grid.SelectionText(), QStringLiteral("2\t%1\nправка\t%1\n4\t%1").arg(trailer));
    // The edit is wider than the numbers: the column takes it.
    w.form->AutoSizeColumns(grid);
    // The edited text is measured as a QString and the longest number as bytes, and the column
    // takes the wider of the two plus 4.
    QCOMPARE(grid.ColWidth(1), std::max(grid.Measure().Width(QStringLiteral("правка")), grid.Measure().Width(std::string_view("20000"))) + 4);
}

void GridDisplay::scrollingDownAndBackDecodesEachRowOnce() {
    // Fewer rows than the grid's cache holds: every record is decoded once,
    // for the screen that first shows it, however often it comes back.
    constexpr int Records = 2000;
    TaskShown shown(Records);
    TStringGrid& grid = shown.Grid();
    grid.setFocus();
    const qelm::TableRowSource& source = *grid.Model().Source();
    // This is a ceiling division. A chunk size of 512, for example, would give (2000 + 511) / 512
    // = 4 chunks.
    const auto chunks = (Records + qelm::TableRowSource::ChunkRows - 1) / qelm::TableRowSource::ChunkRows;
    for (int round = 0; round < 2; ++round) {
        // Rows are decoded when they are painted, so the view is repainted after every page to
        // make each screen read its rows.
        grid.viewport()->repaint();
        while (grid.Row() < grid.RowCount() - 1) {
            QTest::keyClick(&grid, Qt::Key_PageDown);
            grid.viewport()->repaint();
        }
        // The view has reached the last screen, so every record has been shown once.
        QVERIFY(grid.TopRow() > Records - 100);
        while (grid.Row() > 3) {
            QTest::keyClick(&grid, Qt::Key_PageUp);
            grid.viewport()->repaint();
        }
        // After the second round the counts are still the same, so rows already decoded came from
        // the cache and were not decoded again.
        QCOMPARE(source.RecordsDecoded(), std::uint64_t{Records});
        QCOMPARE(source.ChunksDecoded(), chunks);
    }
}

QELM_GUI_TEST(GridDisplay)
#include "test_grid_display.moc"
