// Selecting in the grid the way users expect: Ctrl+A takes every record
// cell, a click on a record's number takes its row, with Shift the rows from
// the first one clicked; the view stays where it was.
#include <QClipboard>

#include "GuiTest.h"
#include "GuiTestMain.h"

using namespace guitest;

class GridSelection : public QObject {
    Q_OBJECT
private slots:
    void ctrlATakesEveryCellAndKeepsTheView();
    void aRecordNumberTakesItsRow();
};

void GridSelection::ctrlATakesEveryCellAndKeepsTheView() {
    TaskShown shown(200);
    TStringGrid& grid = shown.Grid();
    grid.SetCurrentCell(40, 1);
    const int top = grid.TopRow();
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
    // Columns 1 (Id) and 2 (Unk Data), rows 3 to 202.
    QCOMPARE(grid.Selection(), QRect(QPoint(1, 3), QPoint(2, 202)));
    QCOMPARE(grid.TopRow(), top);
    const QStringList lines = grid.SelectionText().split(u'\n');
    QCOMPARE(lines.size(), 200);
    QCOMPARE(lines.front(), QStringLiteral("1\t0A0A0A0A0A0A0A0A0A0A0A0A"));
    QCOMPARE(lines.back(), QStringLiteral("200\t0A0A0A0A0A0A0A0A0A0A0A0A"));
}

void GridSelection::aRecordNumberTakesItsRow() {
    TaskShown shown(30);
    TStringGrid& grid = shown.Grid();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(5, 0).center());
    QCOMPARE(grid.Selection(), QRect(QPoint(1, 5), QPoint(2, 5)));
    QCOMPARE(grid.SelectionText(), QStringLiteral("3\t0A0A0A0A0A0A0A0A0A0A0A0A"));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, grid.CellRect(7, 0).center());
    QCOMPARE(grid.Selection(), QRect(QPoint(1, 5), QPoint(2, 7)));
    // A click on a cell goes back to one cell.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(4, 1).center());
    QCOMPARE(grid.Selection(), QRect(QPoint(1, 4), QPoint(1, 4)));
}

QELM_GUI_TEST(GridSelection)
#include "test_grid_selection.moc"
