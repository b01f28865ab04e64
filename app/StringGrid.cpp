/*
 * Draws and drives a grid of text cells over a scroll area, reading the cells from
 * TStringGridModel. Fixed heading rows and number columns stay put, while the scroll bars, counted
 * in whole rows and columns rather than pixels, set FTopRow and FLeftCol. Every move of the
 * current cell or the selection goes through Select, which first commits any edit, then clamps
 * into the scrolling cells and repaints. Editing lays one QLineEdit over the cell. A heading click
 * starts a SortPass, and FinishSort carries the selection to its records in the new order.
 */
#include "StringGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#include "AnsiQt.h"
#include "CollationQt.h"
#include "ColumnWidths.h"

namespace {
// How near the right edge of a heading column the pointer grabs it.
constexpr int SizingGrip = 2;
// Cell texts start this far from the cell's left edge.
constexpr int TextInset = 2;
// The characters of a cell's text drawn in a viewport `width` pixels wide:
// more than fit, at one pixel a character and some to spare.
qsizetype DrawnChars(int width) { return 2 * static_cast<qsizetype>(width) + 64; }
// The mark drawn after the heading of the column the records are sorted by.
constexpr char16_t AscendingMark[] = u" \u25B2";
constexpr char16_t DescendingMark[] = u" \u25BC";
// The copied text starts with room for this many characters, and once its
// first rows are in, with room for at most this many in one go (reserved,
// not touched).
constexpr qsizetype CopyFirstUnits = 4096;
// 2^28 units is 268,435,456 characters; a guess made from a few long rows cannot reserve more than
// that at once.
constexpr qsizetype CopyGuessUnits = qsizetype{1} << 28;
// Touching hundreds of megabytes of fresh memory 4 KiB at a time costs
// several times more than writing them: a large copied text's memory is
// advised for huge pages, the whole of it (pages rounded outwards), so that
// its mapping stays one piece that can grow in place.
void AdviseHugePages(const QChar* begin, qsizetype units) {
    constexpr std::uintptr_t Page = 4096;
    // 2^21 units of UTF-16 are 4 MiB; smaller texts get no advice.
    constexpr qsizetype LargeUnits = qsizetype{1} << 21;
    if (units < LargeUnits) return;
    // The begin rounds down and the end rounds up to 4096: a range from 0x1234 to 0x5010 is
    // advised as 0x1000 to 0x6000.
    const auto from = reinterpret_cast<std::uintptr_t>(begin) & ~(Page - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(begin + units) + Page - 1) & ~(Page - 1);
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // advice only
}
// A tooltip shows at most this many characters of a long text.
constexpr qsizetype ToolTipChars = 4096;
}  // namespace

// FColWidths is sized before FontChanged and UpdateScrollBars read it. A model reset or a new
// order rebuilds or repaints the view, while an edit in the model only repaints.
TStringGrid::TStringGrid(QWidget* parent) : QAbstractScrollArea(parent), FModel(new TStringGridModel(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    FColWidths.assign(static_cast<std::size_t>(ColCount()), FDefaultColWidth);
    FontChanged();
    connect(FModel, &TStringGridModel::Reset, this, &TStringGrid::ModelReset);
    connect(FModel, &TStringGridModel::OrderChanged, this, &TStringGrid::OrderChanged);
    connect(FModel, &TStringGridModel::CellEdited, viewport(), qOverload<>(&QWidget::update));
    UpdateScrollBars();
}

TStringGrid::~TStringGrid() = default;

void TStringGrid::SetFixedRows(int count) {
    FFixedRows = std::max(0, count);
    // The current cell is pushed below the new fixed rows; Select then clamps it to the grid.
    SetCurrentCell(std::max(FRow, FFixedRows), FCol);
}

void TStringGrid::SetFixedCols(int count) {
    FFixedCols = std::max(0, count);
    SetCurrentCell(FRow, std::max(FCol, FFixedCols));
}

int TStringGrid::ColWidth(int col) const {
    // A column with no stored width reads as the default, so callers may ask past the end.
    return col >= 0 && col < static_cast<int>(FColWidths.size()) ? FColWidths[static_cast<std::size_t>(col)] : FDefaultColWidth;
}

void TStringGrid::SetColWidth(int col, int width) {
    // Columns outside the stored widths are ignored, and negative widths become 0; the scroll
    // range, the editor and the view then follow the new width.
    if (col < 0 || col >= static_cast<int>(FColWidths.size())) return;
    FColWidths[static_cast<std::size_t>(col)] = std::max(0, width);
    UpdateScrollBars();
    PlaceEditor();
    viewport()->update();
}

// Fixed counts are capped by the grid's size, so a grid with fewer rows or columns than fixed ones
// lays out only what exists.
int TStringGrid::FixedColsShown() const { return std::min(FFixedCols, ColCount()); }
int TStringGrid::FixedRowsShown() const { return std::min(FFixedRows, RowCount()); }

int TStringGrid::FixedWidth() const {
    int w = 0;
    for (int c = 0; c < FixedColsShown(); ++c) w += ColWidth(c) + GridLineWidth();
    return w;
}

int TStringGrid::FixedHeight() const { return FixedRowsShown() * (FRowHeight + GridLineWidth()); }

int TStringGrid::VisibleRows() const {
    // Counts the scrolling rows that fit whole, but at least 1. A viewport 200 high with fixed
    // rows 20 high and a 20-pixel step gives 9 rows. A viewport shorter than the fixed rows still
    // gives 1, so paging always moves.
    return std::max(1, (viewport()->height() - FixedHeight()) / (FRowHeight + GridLineWidth()));
}

int TStringGrid::LastLeftCol() const {
    // The leftmost scrolling column from which the last column is in sight.
    const int room = viewport()->width() - FixedWidth();
    // Walks left from the last column while the next one still fits. With room 300 and columns
    // taking 101 pixels each, it takes 101, then 202; a third would make 303, so the leftmost is
    // the second-to-last column.
    int left = ColCount() - 1;
    int used = ColCount() > 0 ? ColWidth(left) + GridLineWidth() : 0;
    while (left - 1 >= FixedColsShown() && used + ColWidth(left - 1) + GridLineWidth() <= room) {
        --left;
        used += ColWidth(left) + GridLineWidth();
    }
    // With no scrolling columns to the left, the result stops at the fixed columns' count and
    // never lands inside them.
    return std::max(left, FixedColsShown());
}

void TStringGrid::UpdateScrollBars() {
    const int scrollRows = std::max(0, RowCount() - FixedRowsShown());
    const int visible = VisibleRows();
    QScrollBar* v = verticalScrollBar();
    // The value counts scrolling rows above the top one, and the range leaves the last page full:
    // 100 scrolling rows with 20 visible give 0 to 80.
    v->setRange(0, std::max(0, scrollRows - visible));
    v->setPageStep(visible);
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, LastLeftCol() - FixedColsShown()));
    // Columns differ in width, so a page is one column.
    h->setPageStep(1);
    h->setSingleStep(1);
    // These are read after the ranges are set, since setRange pulls a value now out of range back
    // into it.
    FTopRow = FixedRowsShown() + v->value();
    FLeftCol = FixedColsShown() + h->value();
}

void TStringGrid::scrollContentsBy(int, int) {
    // The pixel deltas are not used: the first shown row and column come from the bar values, and
    // the whole viewport is repainted.
    FTopRow = FixedRowsShown() + verticalScrollBar()->value();
    FLeftCol = FixedColsShown() + horizontalScrollBar()->value();
    PlaceEditor();
    viewport()->update();
}

void TStringGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    PlaceEditor();
}

int TStringGrid::ColumnX(int col) const {
    if (col < 0 || col >= ColCount()) return -1;
    int x = 0;
    // Fixed columns sum from 0, and a scrolling column left of FLeftCol is out of sight (-1). The
    // walk stops once past the viewport's width, so a column farther right gets an x beyond the
    // width rather than its true place.
    if (col < FixedColsShown()) {
        for (int c = 0; c < col; ++c) x += ColWidth(c) + GridLineWidth();
        return x;
    }
    if (col < FLeftCol) return -1;
    x = FixedWidth();
    for (int c = FLeftCol; c < col && x <= viewport()->width(); ++c) x += ColWidth(c) + GridLineWidth();
    return x;
}

int TStringGrid::RowY(int row) const {
    if (row < 0 || row >= RowCount()) return -1;
    if (row < FixedRowsShown()) return row * (FRowHeight + GridLineWidth());
    if (row < FTopRow) return -1;
    // long long keeps the offset of a far row from overflowing int; a row below the viewport reads
    // as height + 1, which CellRect treats as out of sight.
    const long long y = FixedHeight() + static_cast<long long>(row - FTopRow) * (FRowHeight + GridLineWidth());
    return y > viewport()->height() ? viewport()->height() + 1 : static_cast<int>(y);
}

QRect TStringGrid::CellRect(int row, int col) const {
    const int x = ColumnX(col), y = RowY(row);
    // A cell out of sight or left of the scrolled part gives an empty rect, which PlaceEditor and
    // the tooltip test for.
    if (x < 0 || y < 0 || x > viewport()->width() || y > viewport()->height()) return {};
    return QRect(x, y, ColWidth(col), FRowHeight);
}

int TStringGrid::ColumnAt(int x) const {
    int left = 0;
    for (int c = 0; c < FixedColsShown(); ++c) {
        left += ColWidth(c) + GridLineWidth();
        if (x < left) return c;
    }
    // Scrolling columns begin right after the fixed ones, at FLeftCol; an x past the viewport or
    // past the last column gives -1.
    for (int c = FLeftCol; c < ColCount(); ++c) {
        left += ColWidth(c) + GridLineWidth();
        if (x < left) return c;
        if (left > viewport()->width()) break;
    }
    return -1;
}

int TStringGrid::RowAt(int y) const {
    const int step = FRowHeight + GridLineWidth();
    if (y < 0) return -1;
    // Fixed rows are found by integer division; below them, rows count from FTopRow, and a point
    // past the last row gives -1.
    if (y < FixedHeight()) return y / step;
    const long long row = FTopRow + (y - FixedHeight()) / step;
    return row < RowCount() ? static_cast<int>(row) : -1;
}

int TStringGrid::SizingColumnAt(const QPoint& pos) const {
    // Only the heading rows resize columns. A pointer within SizingGrip (2) pixels of a right edge
    // grabs that column: with the edge at 120, any x from 118 to 122. The first match from the
    // left wins.
    if (pos.y() >= FixedHeight()) return -1;
    for (int c = 0; c < ColCount(); ++c) {
        const int x = ColumnX(c);
        if (x < 0) continue;
        if (x > viewport()->width()) break;
        const int right = x + ColWidth(c);
        if (std::abs(pos.x() - right) <= SizingGrip) return c;
    }
    return -1;
}

QRect TStringGrid::Selection() const {
    // Normalised from the anchor and the current cell, with columns as x and rows as y, so
    // contains(c, r) tests a cell.
    return QRect(QPoint(std::min(FAnchorCol, FCol), std::min(FAnchorRow, FRow)),
                 QPoint(std::max(FAnchorCol, FCol), std::max(FAnchorRow, FRow)));
}

void TStringGrid::SetCurrentCell(int row, int col) {
    SelectRange(row, col, row, col);
}

void TStringGrid::SelectRange(int anchorRow, int anchorCol, int row, int col) { Select(anchorRow, anchorCol, row, col, true); }

// Putting the anchor at the last row and column makes the range span every record.
void TStringGrid::SelectAll() {
    // The current cell at the first record's first field; nothing scrolls.
    Select(RowCount() - 1, ColCount() - 1, FixedRowsShown(), FixedColsShown(), false);
}

void TStringGrid::Clear() {
    FModel->Clear();
    // Resets to no fixed rows and one fixed column, and sends the current cell to column 1; Select
    // clamps it into whatever the emptied model has.
    FFixedRows = 0;
    FFixedCols = 1;
    FColWidths.assign(static_cast<std::size_t>(ColCount()), FDefaultColWidth);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    SetCurrentCell(0, 1);
}

void TStringGrid::Select(int anchorRow, int anchorCol, int row, int col, bool scroll) {
    // std::clamp needs low <= high. When there are no scrolling rows or columns, the max makes
    // high equal low, so both ends land on the first index after the fixed ones.
    const auto clampRow = [&](int r) { return std::clamp(r, FixedRowsShown(), std::max(FixedRowsShown(), RowCount() - 1)); };
    const auto clampCol = [&](int c) { return std::clamp(c, FixedColsShown(), std::max(FixedColsShown(), ColCount() - 1)); };
    // The edit is committed before the cell moves, so an edit in progress lands on the cell it was
    // made in.
    CommitEdit();
    FAnchorRow = clampRow(anchorRow);
    FAnchorCol = clampCol(anchorCol);
    FRow = clampRow(row);
    FCol = clampCol(col);
    if (scroll) {
        ScrollIntoView(FRow, FCol);
    } else {
        // Without scrolling, the ranges and the editor are still refreshed, since the grid's size
        // may have changed.
        UpdateScrollBars();
        PlaceEditor();
    }
    viewport()->update();
    emit CurrentCellChanged();
}

void TStringGrid::MoveCurrent(int row, int col, bool extend) {
    if (extend)
        SelectRange(FAnchorRow, FAnchorCol, row, col);
    else
        SetCurrentCell(row, col);
}

void TStringGrid::ScrollIntoView(int row, int col) {
    UpdateScrollBars();
    // Vertically, the top moves just enough: a row above it becomes the top, and a row below the
    // last visible one becomes the bottom row.
    int top = FTopRow;
    if (row >= FixedRowsShown()) {
        if (row < top)
            top = row;
        else if (row >= top + VisibleRows())
            top = row - VisibleRows() + 1;
    }
    // Horizontally, left advances until the columns from left to col fit the room, stopping at
    // col, so a column wider than the view shows its left edge. With room 250 and columns taking
    // 101 pixels each, showing column 5 from left 2 needs 404, then 303, then 202, so left becomes
    // 4.
    int left = FLeftCol;
    if (col >= FixedColsShown()) {
        if (col < left) {
            left = col;
        } else {
            const int room = viewport()->width() - FixedWidth();
            auto usedTo = [&](int from) {
                long long used = 0;
                for (int c = from; c <= col; ++c) used += ColWidth(c) + GridLineWidth();
                return used;
            };
            while (left < col && usedTo(left) > room) ++left;
        }
    }
    verticalScrollBar()->setValue(top - FixedRowsShown());
    horizontalScrollBar()->setValue(left - FixedColsShown());
    // setValue clamps to the ranges set above, so FTopRow and FLeftCol are read back from the
    // bars.
    FTopRow = FixedRowsShown() + verticalScrollBar()->value();
    FLeftCol = FixedColsShown() + horizontalScrollBar()->value();
}

void TStringGrid::ModelReset() {
    CancelSort();  // a sort of the table shown before
    // An edit in progress is dropped rather than written to the new table.
    CancelEdit();
    // Existing widths are kept; added columns get the default.
    FColWidths.resize(static_cast<std::size_t>(ColCount()), FDefaultColWidth);
    FSelecting = false;
    FSizingCol = -1;
    UpdateScrollBars();
    // Selecting the same cells again clamps them into the new table's bounds.
    SelectRange(FAnchorRow, FAnchorCol, FRow, FCol);
}

void TStringGrid::FontChanged() {
    // Cell texts are drawn and measured without kerning.
    if (font().kerning()) {
        QFont f = font();
        f.setKerning(false);
        setFont(f);
        return;  // the font change comes back here
    }
    // The measure depends on the font and the text mode, so it is rebuilt with each font.
    viewport()->setFont(font());
    FMeasure = std::make_unique<TextWidth>(font(), FModel->TextMode());
    viewport()->update();
}

void TStringGrid::SetTextMode(qelm::TextMode mode) {
    if (mode == FModel->TextMode()) return;
    // A running sort compares texts in the old mode, so it is cancelled; the measure is rebuilt
    // for the new mode.
    CancelSort();
    FModel->SetTextMode(mode);
    FMeasure = std::make_unique<TextWidth>(font(), mode);
}

void TStringGrid::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) FontChanged();
}

QString TStringGrid::SelectionText() const {
    const QRect s = Selection();
    const auto left = static_cast<std::size_t>(s.left()), right = static_cast<std::size_t>(s.right());
    bool edits = false;
    // Edits inside the selection are looked for once, so the per-cell IsEdited lookup is skipped
    // when there are none.
    FModel->ForEachEdit([&](std::size_t r, std::size_t c, const QString&) {
        edits = edits || s.contains(static_cast<int>(c), static_cast<int>(r));
    });
    // The text is written straight into the string's UTF-16 units, a byte of
    // a stored cell to a unit; the string grows at least twofold when full
    // and is cut to what was written at the end.
    QString text;
    qsizetype used = 0;
    QChar* units = nullptr;
    auto row = static_cast<std::size_t>(s.top());
    const auto room = [&](std::size_t more) {
        const qsizetype need = used + static_cast<qsizetype>(more);
        if (need <= text.size()) return;
        // Once some rows are in, room for all of them at their pace so far
        // and an eighth more (up to CopyGuessUnits): mostly one allocation,
        // touched only where written.
        const auto done = static_cast<qsizetype>(row - static_cast<std::size_t>(s.top()));
        // For example, 10 rows written in 5,000 units with a 1,000-row selection give (500 + 1) ×
        // (1,000 + 125) = 563,625 units.
        const qsizetype pace =
            done > 0 ? std::min(CopyGuessUnits, (used / done + 1) * (s.height() + s.height() / 8)) : 0;
        // Grows to the largest of what is needed now, twice the size plus 4,096, and the pace
        // guess.
        text.resize(std::max({need, 2 * text.size() + CopyFirstUnits, pace}));
        // resize may move the buffer, so the write pointer is read again after each one.
        units = text.data();
        AdviseHugePages(units, text.capacity());
    };
    const bool unicode = FModel->TextMode() == qelm::TextMode::Unicode;
    // One decoding pass over the selected rows.
    FModel->ForEachStoredRow(row, static_cast<std::size_t>(s.height()), [&](std::string_view first,
                                                                            std::span<const std::string> rest) {
        for (std::size_t c = left; c <= right; ++c) {
            if (edits && FModel->IsEdited(row, c)) {
                // An edited cell is copied as the model shows it.
                const QString edited = FModel->CellText(row, c);
                room(static_cast<std::size_t>(edited.size()) + 1);
                if (c > left) units[used++] = QLatin1Char('\t');
                std::copy(edited.begin(), edited.end(), units + used);
                used += edited.size();
                continue;
            }
            // Column 0 is the row's first field; a column past the stored fields reads as empty.
            const std::string_view cell =
                c == 0 ? first : c - 1 < rest.size() ? std::string_view(rest[c - 1]) : std::string_view();
            // Room is reserved before the tab is written: one unit per stored byte plus the tab.
            room(cell.size() + 1);
            if (c > left) units[used++] = QLatin1Char('\t');
            if (unicode) {
                // UTF-8 takes no more units than bytes.
                const QString shown = QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
                used = std::copy(shown.begin(), shown.end(), units + used) - units;
            } else {
                used = WriteAnsi(units + used, cell) - units;
            }
        }
        // Each row ends with a newline, whose room is reserved like the cells'.
        room(1);
        units[used++] = QLatin1Char('\n');
        ++row;
    });
    // No line break after the last row.
    text.resize(std::max<qsizetype>(used - 1, 0));
    // squeeze gives back the capacity that the pace guess reserved beyond the text.
    text.squeeze();
    return text;
}

void TStringGrid::CopySelection() const { QApplication::clipboard()->setText(SelectionText()); }

void TStringGrid::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QPalette& pal = palette();
    const int width = viewport()->width(), height = viewport()->height();
    const QRect selection = Selection();
    const QColor fixedLine = pal.color(QPalette::Dark);
    const QColor cellLine = pal.color(QPalette::Midlight);
    const int step = FRowHeight + GridLineWidth();

    // Lists the columns in sight: the fixed ones, then scrolling ones from FLeftCol while their
    // left edge is within the width. Rows are listed the same way from FTopRow.
    std::vector<int> cols;
    for (int c = 0; c < FixedColsShown(); ++c) cols.push_back(c);
    for (int c = FLeftCol, x = FixedWidth(); c < ColCount() && x <= width; ++c) {
        cols.push_back(c);
        x += ColWidth(c) + GridLineWidth();
    }
    std::vector<int> rows;
    for (int r = 0; r < FixedRowsShown(); ++r) rows.push_back(r);
    for (int r = FTopRow, y = FixedHeight(); r < RowCount() && y <= height; ++r, y += step) rows.push_back(r);

    for (const int r : rows) {
        const int y = RowY(r);
        // Only scrolling rows can be recovered records, so headings never take the shade.
        const bool recovered = r >= FixedRowsShown() && FModel->RecoveredAt(static_cast<std::size_t>(r)) != nullptr;
        for (const int c : cols) {
            const int x = ColumnX(c);
            const QRect cell(x, y, ColWidth(c), FRowHeight);
            const bool fixed = r < FixedRowsShown() || c < FixedColsShown();
            const bool selected = !fixed && selection.contains(c, r);
            const bool current = r == FRow && c == FCol;
            QColor back = pal.color(QPalette::Base), fore = pal.color(QPalette::Text);
            // Inside the selection, the focused current cell keeps the base colours and gets a
            // frame instead.
            if (fixed) {
                back = pal.color(QPalette::Button);
                fore = pal.color(QPalette::ButtonText);
            } else if (selected && !(current && hasFocus())) {
                back = pal.color(QPalette::Highlight);
                fore = pal.color(QPalette::HighlightedText);
            } else if (recovered) {
                back = RecoveredBackground();
            }
            p.fillRect(cell, back);
            const QColor line = fixed ? fixedLine : cellLine;
            p.setPen(line);
            // Each cell draws its right and bottom lines just outside its rect, so neighbours do
            // not paint over each other's lines.
            p.drawLine(cell.right() + 1, cell.top(), cell.right() + 1, cell.bottom() + 1);
            p.drawLine(cell.left(), cell.bottom() + 1, cell.right() + 1, cell.bottom() + 1);
            if (fixed) {
                // Headings look raised.
                p.setPen(pal.color(QPalette::Light));
                p.drawLine(cell.topLeft(), cell.topRight());
                p.drawLine(cell.topLeft(), cell.bottomLeft());
            }
            // Under the open editor, only the background and the lines are drawn.
            if (FEditor != nullptr && FEditor->isVisible() && r == FEditRow && c == FEditCol) continue;
            p.setPen(fore);
            p.save();
            p.setClipRect(cell);
            QString text = FModel->CellText(static_cast<std::size_t>(r), static_cast<std::size_t>(c));
            // The sorted column's heading carries the direction, drawn only.
            if (r == 0 && c == FModel->SortColumn() && r < FixedRowsShown()) {
                DrawSortedHeading(p, cell, text, back);
                p.restore();
                continue;
            }
            // Only the start of a long text can be in sight: laying out
            // thousands of characters to show a few dozen costs a frame.
            if (text.size() > DrawnChars(width)) text.truncate(DrawnChars(width));
            p.drawText(cell.adjusted(TextInset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            p.restore();
            // A frame marks the current cell while the grid has focus.
            if (current && hasFocus() && !fixed) {
                p.setPen(pal.color(QPalette::Text));
                p.drawRect(cell.adjusted(0, 0, -1, -1));
            }
        }
    }
}

QColor TStringGrid::RecoveredBackground() const {
    // The base colour with a sixth of the shadow colour in it: shaded in
    // any palette, the text still clear.
    const QColor base = palette().color(QPalette::Base), shade = palette().color(QPalette::Mid);
    // With base 255 and shadow 160 in a channel, the result is (1275 + 160) / 6 = 239.
    return QColor((5 * base.red() + shade.red()) / 6, (5 * base.green() + shade.green()) / 6,
                  (5 * base.blue() + shade.blue()) / 6);
}

void TStringGrid::DrawSortedHeading(QPainter& p, const QRect& cell, const QString& text, const QColor& back) {
    // The mark keeps its place at the right edge however narrow the column:
    // the text goes under it, cut where the mark begins.
    const QString mark = QString::fromUtf16(FModel->SortDescending() ? DescendingMark : AscendingMark).trimmed();
    const int markWidth = FMeasure->Width(mark) + 2 * TextInset;
    // The text loses the mark's width, at most the whole cell: a 100-wide cell with a 10-pixel
    // mark (14 with insets) leaves text from 2 to 86.
    const QRect textRect = cell.adjusted(TextInset, 0, -std::min(markWidth, cell.width()), 0);
    p.save();
    // The clip reaches back over the inset but never past the cell.
    p.setClipRect(textRect.adjusted(-TextInset, 0, 0, 0) & cell);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    p.restore();
    const QRect markRect(cell.right() + 1 - markWidth, cell.top() + 1, markWidth, cell.height() - 1);
    // The fill under the mark hides any text drawn there and spares the cell's top row and left
    // column of pixels.
    p.fillRect(markRect & cell.adjusted(1, 1, 0, 0), back);
    p.drawText(markRect, Qt::AlignCenter | Qt::TextSingleLine, mark);
}

void TStringGrid::mousePressEvent(QMouseEvent* event) {
    // Only the left button acts. The checks run in order: a sizing grip, a heading, a record
    // number, any other fixed cell (ignored), then a data cell.
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    const int sizing = SizingColumnAt(pos);
    if (sizing >= 0) {
        CommitEdit();
        FSizingCol = sizing;
        FSizingStartX = pos.x();
        // The press x and the width at the press let a drag set the width from the total movement.
        FSizingStartWidth = ColWidth(sizing);
        return;
    }
    const int r = RowAt(pos.y()), c = ColumnAt(pos.x());
    if (r >= 0 && c >= 0 && r < FixedRowsShown()) {
        // A heading: a click (released without dragging) sorts.
        FHeadingPressCol = c;
        // The press is only noted; mouseReleaseEvent sorts if the release lands on the same
        // heading.
        FHeadingPressPos = pos;
        return;
    }
    if (r >= FixedRowsShown() && c >= 0 && c < FixedColsShown()) {
        // A record's number: its whole row (with Shift, the rows from the
        // anchor's on), the view staying where it is.
        const int anchor = event->modifiers() & Qt::ShiftModifier ? FAnchorRow : r;
        // With the anchor at the last column and the current cell at FLeftCol, the selection spans
        // the whole row.
        Select(anchor, ColCount() - 1, r, FLeftCol, false);
        return;
    }
    if (r < FixedRowsShown() || c < FixedColsShown()) return;
    MoveCurrent(r, c, event->modifiers() & Qt::ShiftModifier);
    // Held until release, so moves with the button down extend the selection.
    FSelecting = true;
}

void TStringGrid::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (FSizingCol >= 0) {
        // The width follows the pointer's total movement from the press: starting at 80 and moving
        // 15 right gives 95.
        SetColWidth(FSizingCol, FSizingStartWidth + pos.x() - FSizingStartX);
        return;
    }
    // Moving the drag distance turns a heading press into no click.
    if (FHeadingPressCol >= 0 && (pos - FHeadingPressPos).manhattanLength() >= QApplication::startDragDistance())
        FHeadingPressCol = -1;
    if (FSelecting && (event->buttons() & Qt::LeftButton)) {
        // The pointer is clamped into the scrolling area, so a drag past an edge selects the cell
        // at that edge.
        const int r = RowAt(std::clamp(pos.y(), FixedHeight(), viewport()->height() - 1));
        const int c = ColumnAt(std::clamp(pos.x(), FixedWidth(), viewport()->width() - 1));
        if (r >= 0 && c >= 0) SelectRange(FAnchorRow, FAnchorCol, r, c);
        return;
    }
    viewport()->setCursor(SizingColumnAt(pos) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* event) {
    FSizingCol = -1;
    FSelecting = false;
    // The press is cleared whatever follows.
    const int pressed = std::exchange(FHeadingPressCol, -1);
    if (pressed < 0 || event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    const int r = RowAt(pos.y()), c = ColumnAt(pos.x());
    // Sorts only when the release is on the same heading column as the press.
    if (r >= 0 && r < FixedRowsShown() && c == pressed) SortByColumn(c);
}

// Built on the first sort and kept for later ones.
const qelm::TextCollation& TStringGrid::Collation() {
    // Made as the tree makes its collator: the user's locale.
    if (!FCollation) FCollation = CollationOf(QCollator(QLocale()));
    return *FCollation;
}

void TStringGrid::SortByColumn(int col) {
    const std::shared_ptr<const qelm::Database> db = FModel->ShownDatabase();
    if (!db || FModel->ShownTable() == nullptr || col < 0 || col >= ColCount()) return;
    // The order asked for last decides the direction of this one.
    const int sortedBy = FSortPass ? static_cast<int>(FSortPass->Column()) : FModel->SortColumn();
    const bool descending = sortedBy == col && !(FSortPass ? FSortPass->Descending() : FModel->SortDescending());
    // The earlier pass is dropped before a new one is made or the order is cleared.
    CancelSort();
    if (col == 0) {
        // Column 0 restores the stored order at once: the anchor and the current cell are taken as
        // source rows before ClearOrder, then passed to Select as rows.
        const std::size_t anchor = FModel->SourceRow(static_cast<std::size_t>(FAnchorRow));
        const std::size_t current = FModel->SourceRow(static_cast<std::size_t>(FRow));
        // The edit is committed while the old order still maps its row.
        CommitEdit();
        FModel->ClearOrder();
        Select(static_cast<int>(anchor), FAnchorCol, static_cast<int>(current), FCol, false);
        return;
    }
    // The sort reads what the grid shows: an edit being made counts too.
    CommitEdit();
    // The pass gets the shared database, this column's edits, and the current text mode and
    // recovered records.
    FSortPass = std::make_unique<SortPass>(db, *FModel->ShownTable(), static_cast<std::size_t>(col), descending, Collation(),
                                           FModel->ColumnEdits(static_cast<std::size_t>(col)), FSortSeam,
                                           FModel->TextMode(), FModel->Recovered());
    connect(FSortPass.get(), &SortPass::Ended, this, &TStringGrid::FinishSort);
    // A sort that ends within FQuickSortWait finishes here and sends no SortStarted; FinishSort's
    // guard makes any later call do nothing.
    if (FSortPass->Thread().WaitEnded(FQuickSortWait)) {
        FinishSort();
        return;
    }
    emit SortStarted();
}

void TStringGrid::CancelSort() {
    // Destroying the pass stops its thread and waits for it; SortEnded is sent only when a pass
    // was running.
    if (!FSortPass) return;
    FSortPass.reset();
    emit SortEnded();
}

bool TStringGrid::WaitSorted(std::chrono::milliseconds timeout) {
    // With nothing running, there is nothing to wait for.
    if (!FSortPass) return true;
    if (!FSortPass->Thread().WaitEnded(timeout)) return false;
    FinishSort();
    return true;
}

void TStringGrid::FinishSort() {
    // Ignores a call with no pass or with one not yet ended; the zero wait also joins an ended
    // thread.
    if (!FSortPass || !FSortPass->Thread().WaitEnded(std::chrono::milliseconds(0))) return;
    // The pass is taken out of FSortPass before any signal, so a handler finds no sort running and
    // may start a new one.
    const std::unique_ptr<SortPass> pass = std::move(FSortPass);
    emit SortEnded();
    if (pass->Thread().Error()) {
        try {
            std::rethrow_exception(pass->Thread().Error());
        } catch (const std::exception& e) {
            // A std::exception's message is read in the local 8-bit encoding; anything else gets a
            // fixed text.
            emit SortFailed(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            emit SortFailed(QStringLiteral("Sort failed"));
        }
        return;
    }
    // A stopped pass leaves no order, and the view stays as it was.
    if (!pass->Order()) return;
    CommitEdit();  // the edit goes to the record it was made on
    // The current cell and the selection stay on their records.
    const std::size_t anchor = FModel->SourceRow(static_cast<std::size_t>(FAnchorRow));
    const std::size_t current = FModel->SourceRow(static_cast<std::size_t>(FRow));
    FModel->SetOrder(std::move(*pass->Order()), pass->Column(), pass->Descending());
    // The view stays where it was: the heading just clicked stays under
    // the pointer for a second click.
    Select(static_cast<int>(FModel->ShownRow(anchor)), FAnchorCol, static_cast<int>(FModel->ShownRow(current)), FCol, false);
}

void TStringGrid::OrderChanged() {
    viewport()->update();
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int r = RowAt(pos.y()), c = ColumnAt(pos.x());
    // Only a double-click on the current cell edits; the press before it has already made that
    // cell current.
    if (r == FRow && c == FCol) StartEditing();
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    // Esc stops a running sort; otherwise it falls through to the keys below.
    if (event->key() == Qt::Key_Escape && Sorting()) {
        CancelSort();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
        case Qt::Key_Up: MoveCurrent(FRow - 1, FCol, extend); return;
        case Qt::Key_Down: MoveCurrent(FRow + 1, FCol, extend); return;
        case Qt::Key_Left: MoveCurrent(FRow, FCol - 1, extend); return;
        case Qt::Key_Right: MoveCurrent(FRow, FCol + 1, extend); return;
        case Qt::Key_PageUp: MoveCurrent(FRow - VisibleRows(), FCol, extend); return;
        case Qt::Key_PageDown: MoveCurrent(FRow + VisibleRows(), FCol, extend); return;
        // Row 0 and column 0 are fixed, and Select clamps them to the first scrolling ones.
        case Qt::Key_Home: MoveCurrent(control ? 0 : FRow, 0, extend); return;
        case Qt::Key_End: MoveCurrent(control ? RowCount() - 1 : FRow, ColCount() - 1, extend); return;
        case Qt::Key_F2:
        case Qt::Key_Return:
        case Qt::Key_Enter: StartEditing(); return;
        default: break;
    }
    const QString typed = event->text();
    // A printable character typed without Ctrl opens the editor with that text in place of the
    // cell's.
    if (!control && !typed.isEmpty() && typed.at(0).isPrint()) {
        StartEditing(&typed);
        return;
    }
    // Keys not handled here go to the scroll area.
    QAbstractScrollArea::keyPressEvent(event);
}

// Editing runs from the start of `StartEditing` to the commit or cancel,
// whether or not the box is on screen yet: the box is placed before it is
// shown.
bool TStringGrid::IsEditing() const { return FEditor != nullptr && FEditRow >= 0; }

void TStringGrid::StartEditing(const QString* replaceWith) {
    // Only scrolling cells inside the grid can be edited.
    if (FRow < FixedRowsShown() || FCol < FixedColsShown() || FRow >= RowCount() || FCol >= ColCount()) return;
    // A single editor, made on first use, lives on the viewport and is watched by eventFilter.
    if (FEditor == nullptr) {
        FEditor = new QLineEdit(viewport());
        FEditor->setFrame(false);
        FEditor->installEventFilter(this);
    }
    FEditRow = FRow;
    FEditCol = FCol;
    // The position is set before scrolling, so the scroll's PlaceEditor already finds editing
    // under way.
    ScrollIntoView(FRow, FCol);
    FEditor->setText(replaceWith != nullptr ? *replaceWith
                                            : FModel->CellText(static_cast<std::size_t>(FRow), static_cast<std::size_t>(FCol)));
    PlaceEditor();
    FEditor->show();
    FEditor->setFocus();
    // Typed text keeps the caret after it; otherwise the whole text is selected for replacing.
    if (replaceWith == nullptr) FEditor->selectAll();
}

void TStringGrid::PlaceEditor() {
    if (!IsEditing()) return;
    const QRect r = CellRect(FEditRow, FEditCol);
    // A cell scrolled out of sight moves the editor off the viewport instead of hiding it, so
    // editing and its focus go on.
    if (r.isEmpty())
        FEditor->move(-10000, -10000);
    else
        FEditor->setGeometry(r);
}

void TStringGrid::CommitEdit() {
    if (!IsEditing()) return;
    const int r = FEditRow, c = FEditCol;
    const QString text = FEditor->text();
    // The text and the position are read before CancelEdit clears them.
    CancelEdit();
    // The text is written only when it differs, so an unchanged text writes nothing to the model.
    if (text != FModel->CellText(static_cast<std::size_t>(r), static_cast<std::size_t>(c)))
        FModel->SetCellText(static_cast<std::size_t>(r), static_cast<std::size_t>(c), text);
}

void TStringGrid::CancelEdit() {
    if (!IsEditing()) return;
    const bool hadFocus = FEditor->hasFocus();
    // The position is cleared before hiding, so a FocusOut caused by hiding finds IsEditing false
    // and does not commit.
    FEditRow = FEditCol = -1;
    FEditor->hide();
    // Focus returns to the grid only when the editor held it.
    if (hadFocus) setFocus();
    viewport()->update();
}

bool TStringGrid::eventFilter(QObject* watched, QEvent* event) {
    // Other keys reach the line edit, and losing focus commits the text.
    if (watched == FEditor && IsEditing()) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
                case Qt::Key_Escape: CancelEdit(); return true;
                case Qt::Key_Return:
                case Qt::Key_Enter: CommitEdit(); return true;
                // Up and Down leave the cell as Enter does and then move one row.
                case Qt::Key_Up: CommitEdit(); MoveCurrent(FRow - 1, FCol, false); return true;
                case Qt::Key_Down: CommitEdit(); MoveCurrent(FRow + 1, FCol, false); return true;
                default: break;
            }
        } else if (event->type() == QEvent::FocusOut) {
            CommitEdit();
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TStringGrid::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TStringGrid::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

bool TStringGrid::viewportEvent(QEvent* event) {
    // Only tooltips are handled here; every other viewport event goes to the scroll area.
    if (event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const int r = RowAt(help->pos().y()), c = ColumnAt(help->pos().x());
    const QRect cell = r >= 0 && c >= 0 ? CellRect(r, c) : QRect();
    // No tip is shown outside a visible cell or over the open editor.
    if (cell.isEmpty() || (IsEditing() && r == FEditRow && c == FEditCol)) {
        QToolTip::hideText();
        return true;
    }
    // A tip from FCellToolTip wins; an empty one falls back to the cell's text.
    if (FCellToolTip) {
        const QString tip = FCellToolTip(static_cast<std::size_t>(r), static_cast<std::size_t>(c));
        if (!tip.isEmpty()) {
            QToolTip::showText(help->globalPos(), tip, viewport(), cell);
            return true;
        }
    }
    QString text = FModel->CellText(static_cast<std::size_t>(r), static_cast<std::size_t>(c));
    // The text is drawn from TextInset on; it is cut when it reaches past
    // the column's right edge.
    const bool cut = text.size() > 0 && FMeasure->Width(text) > ColWidth(c) - TextInset;
    if (!cut) {
        QToolTip::hideText();
        return true;
    }
    // Longer texts show their first 4,096 characters and an ellipsis.
    if (text.size() > ToolTipChars) text = text.left(ToolTipChars) + QChar(0x2026);
    // Shown as plain text even when it looks like markup.
    if (Qt::mightBeRichText(text)) text = Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
    QToolTip::showText(help->globalPos(), text, viewport(), cell);
    return true;
}

std::vector<int> TStringGrid::SizeColumnsToFirstRows(std::size_t rows) {
    // Measures the stored cells of the first rows, leaving edits out, and returns the widest per
    // column; SetColumnWidths then adds the edits.
    ColumnWidths widths(Measure(), FModel->ColCount());
    for (std::size_t r = 0, count = std::min(FModel->RowCount(), rows); r < count; ++r)
        for (std::size_t c = 0; c < FModel->ColCount(); ++c) widths.Add(c, FModel->StoredCell(r, c));
    SetColumnWidths(widths.Widest());
    return widths.Widest();
}

// Missing columns start at 0 and extra entries are dropped.
void TStringGrid::SetColumnWidths(std::vector<int> widest) {
    // Cells edited count with their new text.
    widest.resize(FModel->ColCount(), 0);
    FModel->ForEachEdit([&](std::size_t, std::size_t col, const QString& text) {
        if (col < widest.size()) widest[col] = std::max(widest[col], Measure().Width(text));
    });
    // Each column gets its widest text plus a grid line and 3 pixels.
    for (std::size_t c = 0; c < widest.size(); ++c) SetColWidth(static_cast<int>(c), widest[c] + GridLineWidth() + 3);
}

void TStringGrid::AutoSizeColumns(std::size_t first, std::size_t last) {
    // Works on columns from first up to but not including last, capped at the grid's columns; an
    // empty range does nothing.
    last = std::min(last, FModel->ColCount());
    if (first >= last) return;
    ColumnWidths widths(Measure(), FModel->ColCount());
    // The row index is counted here, since the callback gets only the fields.
    std::size_t row = 0;
    FModel->ForEachStoredRow(0, FModel->RowCount(), [&](std::string_view number, std::span<const std::string> rest) {
        for (std::size_t c = first; c < last; ++c) {
            // Edited cells are measured by their new text.
            if (FModel->IsEdited(row, c))
                widths.Add(c, FModel->CellText(row, c));
            else
                widths.Add(c, c == 0 ? number : c - 1 < rest.size() ? std::string_view(rest[c - 1]) : std::string_view());
        }
        ++row;
    });
    for (std::size_t c = first; c < last; ++c)
        SetColWidth(static_cast<int>(c), widths.Widest()[c] + GridLineWidth() + 3);
}
