#pragma once
// The table grid: a view drawn cell by cell over `TStringGridModel`. The
// first rows and columns, as many as `FixedRows` and `FixedCols` say, never
// scroll and are drawn as headings. Columns scroll by whole columns and rows
// by whole rows, so painting touches only the cells in sight however many
// rows the model holds. The user selects a range of cells, widens or narrows
// a column by dragging its right edge in the heading rows, edits a cell in
// place (F2, Enter, typing or a double click) and copies the selected cells
// with Ctrl+C as tab-separated text. A click on a column's heading sorts the
// records by that column (again: the other way round; on column 0: back to
// the stored order), on a thread of its own for a large table.
#include <QAbstractScrollArea>
#include <QColor>
#include <functional>
#include <QPoint>
#include <QRect>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "SortPass.h"
#include "StringGridModel.h"
#include "TextCollation.h"
#include "TextWidth.h"

class QLineEdit;
class QPainter;
class QTimer;

class TStringGrid final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent);
    ~TStringGrid() override;

    TStringGridModel& Model() { return *FModel; }
    const TStringGridModel& Model() const { return *FModel; }

    int ColCount() const { return static_cast<int>(FModel->ColCount()); }
    int RowCount() const { return static_cast<int>(FModel->RowCount()); }
    int FixedRows() const { return FFixedRows; }
    int FixedCols() const { return FFixedCols; }
    void SetFixedRows(int count);
    void SetFixedCols(int count);

    int DefaultColWidth() const { return FDefaultColWidth; }
    int DefaultRowHeight() const { return FRowHeight; }
    int GridLineWidth() const { return 1; }
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);

    // The current cell; making it current selects it alone and scrolls it
    // into view.
    int Row() const { return FRow; }
    int Col() const { return FCol; }
    void SetCurrentCell(int row, int col);
    // The first scrolling row and column in view.
    int TopRow() const { return FTopRow; }
    int LeftCol() const { return FLeftCol; }
    // The selected range: columns left to right, rows top to bottom.
    QRect Selection() const;
    void SelectRange(int anchorRow, int anchorCol, int row, int col);
    // Every cell but the headings (Ctrl+A); the view stays where it is.
    void SelectAll();
    // Back to a fresh window's grid: no table, 2 empty columns of the
    // default width and 4 empty rows, one fixed column and no fixed row.
    void Clear();
    // The selected cells as lines of tab-separated texts.
    QString SelectionText() const;
    void CopySelection() const;

    // Where a cell is drawn in the viewport; empty when it is out of sight.
    QRect CellRect(int row, int col) const;
    // Text widths in the grid's font.
    const TextWidth& Measure() const { return *FMeasure; }
    // How the grid carries its texts (TextMode.h): a running sort stops, the
    // texts are measured for the mode, and the model shows the next table
    // in it (the window shows the table again).
    void SetTextMode(qelm::TextMode mode);

    // Sizes columns `first` up to `last` (not included) to their widest text
    // over every row, in one decoding pass; an edited cell counts with its
    // new text.
    void AutoSizeColumns(std::size_t first, std::size_t last);
    // Sizes the columns to the widest texts of the first `rows` rows (the
    // heading rows among them) and returns those widths, by column.
    std::vector<int> SizeColumnsToFirstRows(std::size_t rows);
    // Sizes each column to the widest of `widest` and of the texts the user
    // has edited in it.
    void SetColumnWidths(std::vector<int> widest);

    bool IsEditing() const;
    void StartEditing(const QString* replaceWith = nullptr);
    QLineEdit* Editor() const { return FEditor; }

    // What a click on the heading of `col` does: sorts the records by it,
    // ascending, or descending when they are sorted ascending by it already
    // (or are being so); column 0 brings back the stored order. A sort that
    // does not end at once goes on while the window answers input.
    void SortByColumn(int col);
    bool Sorting() const { return FSortPass != nullptr; }
    // Stops a running sort; the order stays as it was.
    void CancelSort();
    // Waits at most `timeout` for a running sort to end and takes its order.
    bool WaitSorted(std::chrono::milliseconds timeout);
    // How far a running sort has come, 0 to 1.
    double SortDone() const { return FSortPass ? FSortPass->Thread().Fraction() : 0.0; }
    // How long a click waits for its sort before it lets the sort run on,
    // with its progress shown (a sort that ends within it shows its order
    // at once).
    void SetQuickSortWait(std::chrono::milliseconds wait) { FQuickSortWait = wait; }
    // Where a test holds every sort started from here on (see SortPass::Seam).
    void SetSortSeam(SortPass::Seam seam) { FSortSeam = std::move(seam); }

    // The tooltip of a cell that says more than its text (a recovered
    // record's place and confidence): a non-empty text shows instead of the
    // cut text's tooltip.
    using CellToolTip = std::function<QString(std::size_t row, std::size_t col)>;
    void SetCellToolTip(CellToolTip tip) { FCellToolTip = std::move(tip); }
    // The background of a recovered record's cells.
    QColor RecoveredBackground() const;

signals:
    // The current cell or the selection changed (or the rows under them).
    void CurrentCellChanged();
    // A sort started that did not end at once; it runs until SortEnded.
    void SortStarted();
    void SortEnded();
    // A sort failed with this message.
    void SortFailed(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A cell whose text is wider than its column shows the whole text in a
    // tooltip.
    bool viewportEvent(QEvent* event) override;

private:
    void ModelReset();
    void FontChanged();
    void UpdateScrollBars();
    void ScrollIntoView(int row, int col);
    void MoveCurrent(int row, int col, bool extend);
    // SelectRange, the current cell scrolled into view or the view kept.
    void Select(int anchorRow, int anchorCol, int row, int col, bool scroll);
    // Draws the heading of the sorted column: its text, and the mark of
    // the direction at the cell's right edge over the text.
    void DrawSortedHeading(QPainter& p, const QRect& cell, const QString& text, const QColor& back);
    int FixedColsShown() const;
    int FixedRowsShown() const;
    int FixedWidth() const;
    int FixedHeight() const;
    int VisibleRows() const;
    int LastLeftCol() const;
    int ColumnX(int col) const;  // -1 when scrolled out of sight
    int RowY(int row) const;
    int ColumnAt(int x) const;   // -1 past the last column
    int RowAt(int y) const;
    int SizingColumnAt(const QPoint& pos) const;
    void CommitEdit();
    void CancelEdit();
    void PlaceEditor();
    void OrderChanged();
    // Takes the order of the sort that ended.
    void FinishSort();
    // The sort pass's collation: the tree's, worked out once.
    const qelm::TextCollation& Collation();

    TStringGridModel* FModel;
    std::unique_ptr<TextWidth> FMeasure;
    std::vector<int> FColWidths;
    int FDefaultColWidth = 100;
    int FRowHeight = 16;
    int FFixedRows = 0;
    int FFixedCols = 1;
    int FRow = 0, FCol = 1;
    int FAnchorRow = 0, FAnchorCol = 1;
    int FTopRow = 0, FLeftCol = 1;
    int FSizingCol = -1, FSizingStartX = 0, FSizingStartWidth = 0;
    bool FSelecting = false;
    QLineEdit* FEditor = nullptr;
    int FEditRow = -1, FEditCol = -1;
    int FHeadingPressCol = -1;  // a press on this heading that may become a click
    QPoint FHeadingPressPos;
    std::unique_ptr<SortPass> FSortPass;
    std::chrono::milliseconds FQuickSortWait{200};
    SortPass::Seam FSortSeam;
    CellToolTip FCellToolTip;
    std::optional<qelm::TextCollation> FCollation;
};
