// Sorting the grid by a column: a click on a heading, the shown order and
// the stored rows behind it, edits that stay with their records, copying and
// the export in the shown order.
#include <QClipboard>
#include <QProgressBar>
#include <QScrollBar>
#include <algorithm>

#include "GridExportSource.h"
#include "GuiTest.h"
#include "GuiTestMain.h"
#include "TableGrid.h"

using namespace guitest;
using qelm::testdb::Type;

namespace {

// "people": an int (one NULL), a name in Windows-1251 with case differences,
// a word; five records.
DatabaseBuilder People() {
    DatabaseBuilder b;
    auto& t = b.AddTable("people", 200, {{"n", Type::Int, 4}, {"name", Type::Char, 16}, {"w", Type::Word, 2}});
    const struct { std::uint32_t n; const char* name; std::uint16_t w; } rows[] = {
        {30, "\xC1\xEE\xF0\xE8\xF1", 5},    // Борис
        {0xFFFFFFFFu, "\xE0\xED\xED\xE0", 1},  // анна
        {10, "\xC0\xED\xED\xE0", 4},        // Анна
        {20, "\xE1\xEE\xF0\xE8\xF1", 2},    // борис
        {10, "\xA8\xE6", 3},                // Ёж
    };
    for (const auto& r : rows) {
        Record rec;
        if (r.n == 0xFFFFFFFFu) rec.Null(); else rec.Int(r.n);
        b.AddRecord(t, rec.Char(r.name, 16).Word(r.w).Raw(std::string(12, '\x0B')));
    }
    AddIntTable(b, "task", 201, 3);
    return b;
}

// Column 0 of the record rows, top to bottom: the records' own numbers.
QStringList Numbers(const Window& w) {
    QStringList numbers;
    for (int r = 3; r < w.form->gridFields->RowCount(); ++r) numbers << w.Cell(r, 0);
    return numbers;
}

void ClickHeading(TStringGrid& grid, int col, int row = 0) {
    const QRect cell = grid.CellRect(row, col);
    QVERIFY(!cell.isEmpty());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(grid.WaitSorted(std::chrono::milliseconds(LongWait)));
}

}  // namespace

class GridSort : public QObject {
    Q_OBJECT
private slots:
    void headingClicksSortAndReverse();
    void textsFollowTheTreesCollation();
    void rowsMapBothWaysAndEditsStayWithTheirRecords();
    void storedRowsCopyAndExportFollowTheShownOrder();
    void dragsAndSizingDoNotSort();
    void currentCellStaysOnItsRecordAndANewTableResets();
    void aLongSortRunsOnWithProgressAndEscStopsIt();
    void editedCellsSortByTheirShownText();
    void theMarkShowsOnAColumnAsWideAsItsHeading();
    void theViewStaysWhereItWasAndASecondClickReverses();
};

void GridSort::headingClicksSortAndReverse() {
    Opened opened(People());
    Window& w = opened.w;
    w.ShowTable(QStringLiteral("people"));
    TStringGrid& grid = *w.form->gridFields;
    QCOMPARE(Numbers(w), (QStringList{"1", "2", "3", "4", "5"}));
    // int: NULL first, then by value, ties in stored order.
    ClickHeading(grid, 1);
    QCOMPARE(grid.Model().SortColumn(), 1);
    QVERIFY(!grid.Model().SortDescending());
    QCOMPARE(Numbers(w), (QStringList{"2", "3", "5", "4", "1"}));
    QCOMPARE(w.Cell(3, 1), QStringLiteral("<NULL>"));
    // Again: descending, ties still in stored order.
    ClickHeading(grid, 1, 2);
    QVERIFY(grid.Model().SortDescending());
    QCOMPARE(Numbers(w), (QStringList{"1", "4", "3", "5", "2"}));
    // Another column starts ascending.
    ClickHeading(grid, 3);
    QCOMPARE(Numbers(w), (QStringList{"2", "4", "5", "3", "1"}));
    QCOMPARE(grid.Model().SortColumn(), 3);
    // Each record's cells move together.
    QCOMPARE(w.Row(3), (QStringList{"2", "<NULL>", "анна", "1", "0B0B0B0B0B0B0B0B0B0B0B0B"}));
    // Column 0: the stored order again.
    ClickHeading(grid, 0);
    QCOMPARE(grid.Model().SortColumn(), -1);
    QCOMPARE(Numbers(w), (QStringList{"1", "2", "3", "4", "5"}));
    // The headings' texts are what they were: the mark is drawn only.
    QCOMPARE(w.Row(0), (QStringList{"Field", "n", "name", "w", "Unk Data"}));
}

void GridSort::textsFollowTheTreesCollation() {
    Opened opened(People());
    Window& w = opened.w;
    w.ShowTable(QStringLiteral("people"));
    TStringGrid& grid = *w.form->gridFields;
    ClickHeading(grid, 2);
    QStringList names;
    for (int r = 3; r < grid.RowCount(); ++r) names << w.Cell(r, 2);
    // Letters first, case only after them: анна, Анна, борис, Борис, Ёж.
    QCOMPARE(names, (QStringList{"анна", "Анна", "борис", "Борис", "Ёж"}));
    QStringList byTree = names;
    std::stable_sort(byTree.begin(), byTree.end(),
                     [&](const QString& a, const QString& b) { return w.form->tree->TextLess(a, b); });
    QCOMPARE(names, byTree);
    ClickHeading(grid, 2);
    names.clear();
    for (int r = 3; r < grid.RowCount(); ++r) names << w.Cell(r, 2);
    QCOMPARE(names, (QStringList{"Ёж", "Борис", "борис", "Анна", "анна"}));
}

void GridSort::rowsMapBothWaysAndEditsStayWithTheirRecords() {
    Opened opened(People());
    Window& w = opened.w;
    w.ShowTable(QStringLiteral("people"));
    TStringGrid& grid = *w.form->gridFields;
    TStringGridModel& model = grid.Model();
    // Record 4 ("борис") edited before the sort.
    model.SetCellText(6, 2, QStringLiteral("Глеб"));
    ClickHeading(grid, 3);  // by w: records 2 4 5 3 1
    for (std::size_t row = 0; row < model.RowCount(); ++row) {
        QCOMPARE(model.ShownRow(model.SourceRow(row)), row);
        QCOMPARE(model.SourceRow(model.ShownRow(row)), row);
    }
    QCOMPARE(model.SourceRow(1), std::size_t{1});  // header rows stay
    QCOMPARE(model.SourceRow(3), std::size_t{4});  // record 2 on top
    QCOMPARE(model.ShownRow(6), std::size_t{4});   // record 4 second
    QCOMPARE(w.Cell(4, 0), QStringLiteral("4"));
    QCOMPARE(w.Cell(4, 2), QStringLiteral("Глеб"));
    QVERIFY(model.IsEdited(4, 2));
    QVERIFY(!model.IsEdited(6, 2));
    // An edit made while sorted belongs to the record shown there...
    model.SetCellText(7, 1, QStringLiteral("99"));  // record 1, shown last
    QCOMPARE(w.Cell(7, 0), QStringLiteral("1"));
    std::vector<std::pair<std::size_t, std::size_t>> edits;
    model.ForEachEdit([&](std::size_t r, std::size_t c, const QString&) { edits.emplace_back(r, c); });
    std::sort(edits.begin(), edits.end());
    QCOMPARE(edits, (std::vector<std::pair<std::size_t, std::size_t>>{{4, 2}, {7, 1}}));
    // ...and stays with it in the stored order.
    ClickHeading(grid, 0);
    QCOMPARE(w.Cell(3, 1), QStringLiteral("99"));
    QCOMPARE(w.Cell(6, 2), QStringLiteral("Глеб"));
    QCOMPARE(w.Cell(7, 1), QStringLiteral("10"));
    QVERIFY(model.IsEdited(3, 1));
    QVERIFY(!model.IsEdited(7, 1));
}

void GridSort::storedRowsCopyAndExportFollowTheShownOrder() {
    // Enough records for several blocks of the sorted reading.
    DatabaseBuilder b;
    auto& t = b.AddTable("big", 202, {{"k", Type::Int, 4}, {"s", Type::VarChar, 12}});
    constexpr std::uint32_t Records = 9000;
    for (std::uint32_t i = 0; i < Records; ++i) {
        const std::uint32_t key = (i * 7919) % 1000;  // many ties
        b.AddRecord(t, Record().Int(key).VarChar("v" + std::to_string(i), 12).Raw(std::string(12, '\x01')));
    }
    Opened opened(b);
    Window& w = opened.w;
    w.ShowTable(QStringLiteral("big"));
    TStringGrid& grid = *w.form->gridFields;
    const TStringGridModel& model = grid.Model();
    ClickHeading(grid, 1, 1);
    ClickHeading(grid, 1);  // descending
    QCOMPARE(model.RowCount(), std::size_t{Records + 3});
    // Every row, from a start inside the header rows, as CellText shows it.
    std::size_t row = 1;
    std::uint64_t lastKey = UINT64_MAX, lastNumber = 0;
    model.ForEachStoredRow(1, model.RowCount(), [&](std::string_view first, std::span<const std::string> rest) {
        QCOMPARE(QString::fromLatin1(first), model.CellText(row, 0));
        QCOMPARE(rest.size(), std::size_t{3});
        for (std::size_t c = 1; c <= rest.size(); ++c) QCOMPARE(FromAnsi(rest[c - 1]), model.CellText(row, c));
        if (row >= 3) {
            const std::uint64_t key = std::stoull(rest[0]), number = std::stoull(std::string(first));
            QVERIFY(key <= lastKey);
            if (key == lastKey) QVERIFY(number > lastNumber);  // ties in stored order
            QCOMPARE(rest[1], "v" + std::to_string(number - 1));  // the record's own text
            lastKey = key;
            lastNumber = number;
        }
        ++row;
    });
    QCOMPARE(row, model.RowCount());
    // The export reads the shown order.
    const GridExportSource exported(model);
    for (std::size_t r : {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{5000}, model.RowCount() - 1})
        for (std::size_t c = 0; c < model.ColCount(); ++c) QCOMPARE(FromAnsi(exported.Cell(r, c)), model.CellText(r, c));
    QCOMPARE(exported.Cell(3, 1), std::string("999"));
    // Copying a few sorted rows.
    grid.SelectRange(3, 1, 5, 2);
    const QStringList lines = grid.SelectionText().split('\n');
    QCOMPARE(lines.size(), 3);
    for (int k = 0; k < 3; ++k)
        QCOMPARE(lines[k], model.CellText(static_cast<std::size_t>(3 + k), 1) + '\t' +
                               model.CellText(static_cast<std::size_t>(3 + k), 2));
}

void GridSort::dragsAndSizingDoNotSort() {
    Opened opened(People());
    Window& w = opened.w;
    w.ShowTable(QStringLiteral("people"));
    TStringGrid& grid = *w.form->gridFields;
    const QRect cell = grid.CellRect(0, 2);
    // A press on the heading dragged away before the release.
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QMouseEvent move(QEvent::MouseMove, QPointF(cell.center() + QPoint(0, 40)), grid.viewport()->mapToGlobal(QPointF(cell.center() + QPoint(0, 40))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &move);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(grid.Model().SortColumn(), -1);
    // A click on the column's sizing edge.
    const int width = grid.ColWidth(2);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(cell.right(), cell.center().y()));
    QCOMPARE(grid.Model().SortColumn(), -1);
    QCOMPARE(grid.ColWidth(2), width);
    // A click on a record cell selects it and sorts nothing.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(4, 2).center());
    QCOMPARE(grid.Model().SortColumn(), -1);
    QCOMPARE(grid.Row(), 4);
    QCOMPARE(Numbers(w), (QStringList{"1", "2", "3", "4", "5"}));
}

void GridSort::currentCellStaysOnItsRecordAndANewTableResets() {
    Opened opened(People());
    Window& w = opened.w;
    w.ShowTable(QStringLiteral("people"));
    TStringGrid& grid = *w.form->gridFields;
    grid.SetCurrentCell(7, 2);  // record 5, "Ёж"
    ClickHeading(grid, 3);      // records 2 4 5 3 1: record 5 third
    QCOMPARE(grid.Row(), 5);
    QCOMPARE(grid.Col(), 2);
    QCOMPARE(w.Cell(grid.Row(), 0), QStringLiteral("5"));
    ClickHeading(grid, 0);
    QCOMPARE(grid.Row(), 7);
    ClickHeading(grid, 3);
    // Another table: the stored order, no mark.
    w.ShowTable(QStringLiteral("task"));
    QCOMPARE(grid.Model().SortColumn(), -1);
    QCOMPARE(Numbers(w), (QStringList{"1", "2", "3"}));
    // The same table again: still the stored order.
    w.ShowTable(QStringLiteral("people"));
    QCOMPARE(Numbers(w), (QStringList{"1", "2", "3", "4", "5"}));
}

void GridSort::aLongSortRunsOnWithProgressAndEscStopsIt() {
    // Every sort is held at its start until the test lets it go or it is
    // stopped: it is surely running while the click's effects are checked.
    ThreadHold hold;
    TaskShown shown(60000, 1);
    Window& w = shown.w;
    TStringGrid& grid = shown.Grid();
    grid.SetSortSeam([&hold](std::stop_token stop) { hold.Hold(stop); });
    grid.SetQuickSortWait(std::chrono::milliseconds(0));
    grid.setFocus();
    // The click returns at once; the bar shows while the sort runs.
    grid.SortByColumn(1);
    QVERIFY(grid.Sorting());
    QVERIFY(w.form->prgDisplay->isVisible());
    QVERIFY(hold.WaitHeld(1));
    // Esc (sent straight, so that the sort's end cannot be taken first)
    // stops it: the stored order stays, the bar goes.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&grid, &esc);
    QVERIFY(!grid.Sorting());
    QVERIFY(!w.form->prgDisplay->isVisible());
    QCOMPARE(grid.Model().SortColumn(), -1);
    QCOMPARE(w.Cell(3, 1), QStringLiteral("1"));
    // Left to run, its order arrives through the event loop. A second click
    // while the ascending sort runs asks for the other direction.
    grid.SortByColumn(1);
    grid.SortByColumn(1);
    QVERIFY(grid.Sorting());
    QVERIFY(hold.WaitHeld(3));  // each pass comes to the seam, the stopped ones too
    hold.Release();
    QTRY_VERIFY_WITH_TIMEOUT(!grid.Sorting(), LongWait);
    QVERIFY(!w.form->prgDisplay->isVisible());
    QCOMPARE(grid.Model().SortColumn(), 1);
    QVERIFY(grid.Model().SortDescending());
    QCOMPARE(w.Cell(3, 1), QStringLiteral("60000"));
    QCOMPARE(w.Cell(3, 0), QStringLiteral("60000"));
}

// An edited cell sorts by what the grid shows, in a text column and in a
// number column (a whole number among the numbers, any other text after
// every number); the edits still stay with their records.
void GridSort::editedCellsSortByTheirShownText() {
    Opened opened(People());
    Window& w = opened.w;
    w.ShowTable(QStringLiteral("people"));
    TStringGrid& grid = *w.form->gridFields;
    TStringGridModel& model = grid.Model();
    // Record 3 "Анна" becomes "Правка", record 4 "борис" becomes "аа".
    model.SetCellText(5, 2, QStringLiteral("Правка"));
    model.SetCellText(6, 2, QStringLiteral("аа"));
    ClickHeading(grid, 2);
    QStringList names;
    for (int r = 3; r < grid.RowCount(); ++r) names << w.Cell(r, 2);
    QCOMPARE(names, (QStringList{"аа", "анна", "Борис", "Ёж", "Правка"}));
    QCOMPARE(Numbers(w), (QStringList{"4", "2", "1", "5", "3"}));
    ClickHeading(grid, 2);
    QCOMPARE(Numbers(w), (QStringList{"3", "5", "1", "2", "4"}));
    // The int column: record 1 (30) edited to 5, record 5 (10) to a word.
    ClickHeading(grid, 0);
    model.SetCellText(3, 1, QStringLiteral("5"));
    model.SetCellText(7, 1, QStringLiteral("нет"));
    ClickHeading(grid, 1);
    // <NULL> first, then 5, 10, 20, then the word.
    QCOMPARE(Numbers(w), (QStringList{"2", "1", "3", "4", "5"}));
    ClickHeading(grid, 1);
    QCOMPARE(Numbers(w), (QStringList{"5", "4", "3", "1", "2"}));
}

// A column as wide as its heading ("lastname" over short names, "id" over
// small numbers) still shows the direction: the mark is drawn at the
// heading's right edge, and differs between the two directions.
void GridSort::theMarkShowsOnAColumnAsWideAsItsHeading() {
    DatabaseBuilder b;
    auto& t = b.AddTable("people", 200, {{"id", Type::Int, 4}, {"lastname", Type::Char, 8}});
    for (std::uint32_t i = 1; i <= 3; ++i) b.AddRecord(t, Record().Int(i).Char("Li", 8).Raw(std::string(12, '\x01')));
    Opened opened(b);
    Window& w = opened.w;
    w.ShowTable(QStringLiteral("people"));
    TStringGrid& grid = *w.form->gridFields;
    for (const int col : {1, 2}) {
        const QRect cell = grid.CellRect(0, col);
        // Too narrow for the heading's text and a mark after it.
        QVERIFY(cell.width() < grid.Measure().Width(w.Cell(0, col) + QStringLiteral(" \u25B2")));
        // The right part of the heading, where the mark goes.
        const QRect edge(cell.right() - 7, cell.top() + 2, 7, cell.height() - 4);
        const auto edgeImage = [&] { return grid.viewport()->grab(edge).toImage(); };
        const QImage unsorted = edgeImage();
        ClickHeading(grid, col);
        QCOMPARE(grid.Model().SortColumn(), col);
        const QImage ascending = edgeImage();
        ClickHeading(grid, col);
        const QImage descending = edgeImage();
        QVERIFY2(ascending != unsorted, qPrintable(w.Cell(0, col)));
        QVERIFY2(descending != unsorted, qPrintable(w.Cell(0, col)));
        QVERIFY2(descending != ascending, qPrintable(w.Cell(0, col)));
        ClickHeading(grid, 0);
    }
}

// Scrolled to the right, a click on a heading sorts and the view stays where
// it was: a second click on the same spot sorts the same column the other way.
void GridSort::theViewStaysWhereItWasAndASecondClickReverses() {
    DatabaseBuilder b;
    std::vector<FieldDef> fields;
    for (int f = 0; f < 14; ++f) fields.push_back({"field_number_" + std::to_string(f), Type::Char, 8});
    fields.push_back({"s_startdatetime", Type::Int, 4});
    auto& t = b.AddTable("calendar", 200, fields);
    for (std::uint32_t i = 0; i < 40; ++i) {
        Record rec;
        for (int f = 0; f < 14; ++f) rec.Char("x" + std::to_string(i % 7), 8);
        b.AddRecord(t, rec.Int((i * 17) % 40).Raw(std::string(12, '\x01')));
    }
    Opened opened(b);
    Window& w = opened.w;
    w.ShowTable(QStringLiteral("calendar"));
    TStringGrid& grid = *w.form->gridFields;
    QScrollBar* h = grid.horizontalScrollBar();
    QVERIFY(h->maximum() > 0);
    h->setValue(h->maximum());
    const int left = grid.LeftCol(), top = grid.TopRow();
    QVERIFY(left > 1);
    const int col = 15;  // s_startdatetime
    const QPoint spot = grid.CellRect(0, col).center();
    QVERIFY(!grid.CellRect(0, col).isEmpty());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, spot);
    QVERIFY(grid.WaitSorted(std::chrono::milliseconds(60000)));
    QCOMPARE(grid.Model().SortColumn(), col);
    QVERIFY(!grid.Model().SortDescending());
    QCOMPARE(grid.LeftCol(), left);
    QCOMPARE(grid.TopRow(), top);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, spot);
    QVERIFY(grid.WaitSorted(std::chrono::milliseconds(60000)));
    QCOMPARE(grid.Model().SortColumn(), col);
    QVERIFY(grid.Model().SortDescending());
    QCOMPARE(grid.LeftCol(), left);
    QCOMPARE(w.Cell(3, col), QStringLiteral("39"));
}

QELM_GUI_TEST(GridSort)
#include "test_grid_sort.moc"
