// The in-place editor opens over the cell it edits, however the editing
// starts, and stays over it when the columns change.
#include <QLineEdit>

#include "GuiTest.h"
#include "GuiTestMain.h"

using namespace guitest;

class CellEditor : public QObject {
    Q_OBJECT
private slots:
    void editorCoversTheEditedCell_data();
    void editorCoversTheEditedCell();
};

// Each of the four ways to start an edit runs twice, once at row 5, column 1 and once at row 8,
// column 2, so there are eight rows named like "F2, trailer".
void CellEditor::editorCoversTheEditedCell_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    for (const char* how : {"typing", "F2", "Enter", "double click"}) {
        QTest::addRow("%s, first field", how) << QString::fromLatin1(how) << 5 << 1;
        QTest::addRow("%s, trailer", how) << QString::fromLatin1(how) << 8 << 2;
    }
}

void CellEditor::editorCoversTheEditedCell() {
    QFETCH(QString, how);
    QFETCH(int, row);
    QFETCH(int, col);
    TaskShown shown(12);
    TStringGrid& grid = shown.Grid();
    grid.setFocus();
    grid.SetCurrentCell(row, col);
    const QRect cell = grid.CellRect(row, col);
    // The rectangle must not be empty, so the editor's geometry is compared with a real cell on
    // screen.
    QVERIFY(!cell.isEmpty());
    // The text is read before the edit starts: F2, Enter and a double click keep it in the editor,
    // while typing 7 replaces it.
    const QString before = shown.w.Cell(row, col);

    // The double click goes to the viewport at the cell's centre, because a scroll area's content
    // gets its mouse events through its viewport.
    if (how == QLatin1String("typing"))
        QTest::keyClick(&grid, Qt::Key_7);
    else if (how == QLatin1String("F2"))
        QTest::keyClick(&grid, Qt::Key_F2);
    else if (how == QLatin1String("Enter"))
        QTest::keyClick(&grid, Qt::Key_Return);
    else
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());

    QVERIFY(grid.IsEditing());
    QLineEdit* editor = grid.Editor();
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->geometry(), cell);
    QCOMPARE(editor->text(), how == QLatin1String("typing") ? QStringLiteral("7") : before);

    // A wider first column moves the cell, and the editor with it.
    grid.SetColWidth(0, grid.ColWidth(0) + 30);
    // Widening column 0 by 30 pixels shifts columns 1 and 2 right by exactly 30. The editor must
    // follow the cell, not keep its old geometry.
    QCOMPARE(grid.CellRect(row, col).left(), cell.left() + 30);
    QCOMPARE(editor->geometry(), grid.CellRect(row, col));
}

QELM_GUI_TEST(CellEditor)
#include "test_cell_editor.moc"
