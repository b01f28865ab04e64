// The display of a table: one decoding pass per click, the pass beside the
// window with the hourglass and the progress showing, and its cancelling by
// Esc or by another table's display.
#include <QProgressBar>
#include <atomic>

#include "GuiTest.h"
#include "GuiTestMain.h"
#include "TableGrid.h"

using namespace guitest;

namespace {

// Counts the display's decoding passes (by their first part); a pass over
// `holdTable` is held after `holdAfter` rows until it is asked to stop.
struct PassSeam {
    std::atomic<int> passes{0};
    std::atomic<int> parts{0};
    std::atomic<int> rowsBeforeHold{-1};
    std::string holdTable;
    int holdAfter = 0;
    ThreadHold hold;  // never let go: only a stop ends a held pass

    MeasuringPass::Decode Decode() {
        return [this](const qelm::TableRowSource& source, const qelm::Table& table, std::uint64_t first,
                      std::uint64_t count, const qelm::GridRowSink& sink, std::stop_token stop) {
            if (first == 0) ++passes;
            ++parts;
            std::uint64_t row = first;
            source.ForEachRow(first, count, [&](std::string_view label, std::span<const std::string> rest) {
                if (table.Name() == holdTable && row == static_cast<std::uint64_t>(holdAfter)) {
                    rowsBeforeHold = holdAfter;
                    hold.Hold(stop);
                }
                sink(label, rest);
                ++row;
            });
        };
    }
};

}  // namespace

class DisplayPass : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void onePassPerClick();
    void showingAgainReusesTheMeasuredWidths();
    void escCancelsLeavingAConsistentGrid();
    void anotherTableCancelsAndShows();
    void aLongTableMeasuredInPartsFitsItsWidestTexts();

private:
    std::unique_ptr<Opened> opened_;
    PassSeam seam_;
};

void DisplayPass::init() {
    DatabaseBuilder b;
    AddIntTable(b, "calendar", 200, 2);
    AddIntTable(b, "task", 201, 4);
    // Widest numbers after the first screen, so that the measure shows.
    auto& big = b.AddTable("big", 202, {{"Id", qelm::testdb::Int, 4}});
    for (int i = 0; i < 3000; ++i)
        b.AddRecord(big, Record().Int(i < 1500 ? 1 : 4000000000u).Raw(std::string(12, '\x0A')));
    opened_ = std::make_unique<Opened>(b);
    QVERIFY(opened_->w.shown.errors.isEmpty());
    seam_.passes = 0;
    seam_.parts = 0;
    seam_.rowsBeforeHold = -1;
    seam_.holdTable.clear();
    opened_->w.form->SetDecodePass(seam_.Decode());
}

void DisplayPass::cleanup() {
    opened_.reset();
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

void DisplayPass::onePassPerClick() {
    Window& w = opened_->w;
    TTreeView* tree = w.form->tree;
    QTreeWidgetItem* calendar = w.Node(QStringLiteral("User Tables"), QStringLiteral("calendar"));
    QTreeWidgetItem* task = w.Node(QStringLiteral("User Tables"), QStringLiteral("task"));
    // A click that selects the table: one pass.
    w.Click(calendar);
    QCOMPARE(seam_.passes.load(), 1);
    QCOMPARE(w.form->gridFields->RowCount(), 5);
    // A double-click on another table: once.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(task).center());
    w.WaitDisplayed();
    QCOMPARE(tree->Selected(), task);
    QCOMPARE(seam_.passes.load(), 2);
    QCOMPARE(w.form->gridFields->RowCount(), 7);
    // A group: none.
    w.Click(w.Group(QStringLiteral("User Tables")));
    QCOMPARE(seam_.passes.load(), 2);
}

// A table shown again (clicked again, reached by the keyboard, or after a
// group's arrow) is shown anew with the widths measured the first time:
// no second measuring pass. Another file measures again.
void DisplayPass::showingAgainReusesTheMeasuredWidths() {
    Window& w = opened_->w;
    TTreeView* tree = w.form->tree;
    TStringGrid& grid = *w.form->gridFields;
    QTreeWidgetItem* big = w.Node(QStringLiteral("User Tables"), QStringLiteral("big"));
    QTreeWidgetItem* calendar = w.Node(QStringLiteral("User Tables"), QStringLiteral("calendar"));
    w.Click(big);
    QCOMPARE(seam_.passes.load(), 1);
    const int measured = grid.ColWidth(1);
    QCOMPARE(measured, grid.Measure().Width(QStringLiteral("4000000000")) + 4);
    grid.SetColWidth(1, 20);
    grid.Model().SetCellText(4, 1, QStringLiteral("edited"));
    // Clicked again: rebuilt (the edit gone), measured widths, no pass.
    w.Click(big);
    QCOMPARE(seam_.passes.load(), 1);
    QCOMPARE(grid.ColWidth(1), measured);
    QCOMPARE(w.Cell(4, 1), QStringLiteral("1"));
    QCOMPARE(grid.Row(), 3);
    // Another table (the next one down) and back by the keyboard.
    w.Click(calendar);
    QCOMPARE(seam_.passes.load(), 2);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Up);
    w.WaitDisplayed();
    QCOMPARE(tree->Selected(), big);
    QCOMPARE(seam_.passes.load(), 2);
    QCOMPARE(grid.ColWidth(1), measured);
    // A group's arrow folds the group: the selection goes to the group
    // and nothing is shown; opened again and the table clicked, no pass.
    QTreeWidgetItem* group = w.Group(QStringLiteral("User Tables"));
    group->setExpanded(false);
    group->setExpanded(true);
    w.Click(big);
    QCOMPARE(seam_.passes.load(), 2);
    // The file opened again: its tables are measured afresh.
    w.Open(w.form->lblFileName->Caption());
    w.ShowTable(QStringLiteral("big"));
    QCOMPARE(seam_.passes.load(), 3);
}

void DisplayPass::escCancelsLeavingAConsistentGrid() {
    Window& w = opened_->w;
    seam_.holdTable = "big";
    seam_.holdAfter = 1000;
    QTreeWidgetItem* big = w.Node(QStringLiteral("User Tables"), QStringLiteral("big"));
    w.Group(QStringLiteral("User Tables"))->setExpanded(true);
    QTest::mouseClick(w.form->tree->viewport(), Qt::LeftButton, {}, w.form->tree->visualItemRect(big).center());
    // The rows are there while the pass runs; the hourglass and the progress show.
    QVERIFY(w.form->Displaying());
    QVERIFY(QTest::qWaitFor([&] { return seam_.rowsBeforeHold.load() == 1000; }, LongWait));
    TStringGrid& grid = *w.form->gridFields;
    QCOMPARE(grid.RowCount(), 3003);
    QCOMPARE(w.Cell(3002, 1), QStringLiteral("4000000000"));
    QVERIFY(QGuiApplication::overrideCursor() != nullptr);
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QVERIFY(QTest::qWaitFor([&] { return w.form->prgDisplay->isVisible(); }, LongWait));
    QTest::keyClick(w.form->tree, Qt::Key_Escape);
    QVERIFY(!w.form->Displaying());
    QVERIFY(!w.form->prgDisplay->isVisible());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(w.shown.errors.isEmpty());
    // Every row stays; the columns fit the rows measured before the stop.
    const qelm::GridText expected = qelm::BuildTableGrid(w.form->Database(), *qelm::FindTable(w.form->Database(), "big"));
    QCOMPARE(static_cast<std::size_t>(grid.RowCount()), expected.RowCount());
    for (std::size_t r = 0; r < expected.RowCount(); ++r)
        for (std::size_t c = 0; c < expected.ColCount(); ++c)
            QCOMPARE(w.Cell(static_cast<int>(r), static_cast<int>(c)), FromAnsi(expected.Cell(r, c)));
    for (int c = 0; c < grid.ColCount(); ++c) {
        int widest = 0;
        for (int r = 0; r < 1000; ++r) widest = std::max(widest, grid.Measure().Width(w.Cell(r, c)));
        QCOMPARE(grid.ColWidth(c), widest + 4);
    }
    QCOMPARE(grid.Row(), 3);
    QCOMPARE(grid.Col(), 1);
    // The table shown again is measured whole.
    seam_.holdTable.clear();
    w.Click(big);
    QCOMPARE(grid.ColWidth(1), grid.Measure().Width(QStringLiteral("4000000000")) + 4);
}

void DisplayPass::anotherTableCancelsAndShows() {
    Window& w = opened_->w;
    seam_.holdTable = "big";
    seam_.holdAfter = 10;
    QTreeWidgetItem* big = w.Node(QStringLiteral("User Tables"), QStringLiteral("big"));
    w.Group(QStringLiteral("User Tables"))->setExpanded(true);
    QTest::mouseClick(w.form->tree->viewport(), Qt::LeftButton, {}, w.form->tree->visualItemRect(big).center());
    QVERIFY(w.form->Displaying());
    w.Click(w.Node(QStringLiteral("User Tables"), QStringLiteral("task")));
    QVERIFY(!w.form->Displaying());
    QCOMPARE(seam_.passes.load(), 2);
    QCOMPARE(w.form->gridFields->RowCount(), 7);
    QCOMPARE(w.Row(6), (QStringList{"4", "4", "0A0A0A0A0A0A0A0A0A0A0A0A"}));
    int widest = 0;
    for (int r = 0; r < 7; ++r) widest = std::max(widest, w.form->gridFields->Measure().Width(w.Cell(r, 1)));
    QCOMPARE(w.form->gridFields->ColWidth(1), widest + 4);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

QELM_GUI_TEST(DisplayPass)
// A table long enough to be measured in parts, each on a thread of its own:
// every column as wide as its widest text, wherever the text lies (the
// first record, the middle, the last record), as one pass over every row
// would make it.
void DisplayPass::aLongTableMeasuredInPartsFitsItsWidestTexts() {
    DatabaseBuilder b;
    const int records = static_cast<int>(2 * MeasuringPass::MinPartRows) + 7;
    auto& t = b.AddTable("long", 203, {{"A", qelm::testdb::Int, 4}, {"B", qelm::testdb::Int, 4}, {"C", qelm::testdb::Int, 4}});
    for (int i = 0; i < records; ++i)
        b.AddRecord(t, Record()
                           .Int(i == 0 ? 4000000000u : 7)
                           .Int(i == records / 2 ? 3999999999u : 11)
                           .Int(i == records - 1 ? 4000000001u : 1)
                           .Raw(std::string(12, '\x0A')));
    opened_ = std::make_unique<Opened>(b);
    opened_->w.form->SetDecodePass(seam_.Decode());
    Window& w = opened_->w;
    w.ShowTable(QStringLiteral("long"));
    QCOMPARE(seam_.passes.load(), 1);
    QVERIFY(seam_.parts.load() >= 2);
    TStringGrid& grid = *w.form->gridFields;
    const qelm::GridText expected = qelm::BuildTableGrid(w.form->Database(), *qelm::FindTable(w.form->Database(), "long"));
    QCOMPARE(static_cast<std::size_t>(grid.RowCount()), expected.RowCount());
    for (std::size_t c = 0; c < expected.ColCount(); ++c) {
        int widest = 0;
        for (std::size_t r = 0; r < expected.RowCount(); ++r)
            widest = std::max(widest, grid.Measure().Width(FromAnsi(expected.Cell(r, c))));
        QCOMPARE(grid.ColWidth(static_cast<int>(c)), widest + 4);
    }
}

#include "test_display_pass.moc"
