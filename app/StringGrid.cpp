#include "StringGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {
// How near the right edge of a heading column the pointer grabs it.
constexpr int kSizingGrip = 2;
// Cell texts start this far from the cell's left edge.
constexpr int kTextInset = 2;
}  // namespace

TStringGrid::TStringGrid(QWidget* parent) : QAbstractScrollArea(parent), model_(new TStringGridModel(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    colWidths_.assign(static_cast<std::size_t>(ColCount()), defaultColWidth_);
    FontChanged();
    connect(model_, &QAbstractItemModel::modelReset, this, &TStringGrid::ModelReset);
    connect(model_, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
    UpdateScrollBars();
}

TStringGrid::~TStringGrid() = default;

void TStringGrid::SetFixedRows(int count) {
    fixedRows_ = std::max(0, count);
    SetCurrentCell(std::max(row_, fixedRows_), col_);
}

void TStringGrid::SetFixedCols(int count) {
    fixedCols_ = std::max(0, count);
    SetCurrentCell(row_, std::max(col_, fixedCols_));
}

int TStringGrid::ColWidth(int col) const {
    return col >= 0 && col < static_cast<int>(colWidths_.size()) ? colWidths_[static_cast<std::size_t>(col)] : defaultColWidth_;
}

void TStringGrid::SetColWidth(int col, int width) {
    if (col < 0 || col >= static_cast<int>(colWidths_.size())) return;
    colWidths_[static_cast<std::size_t>(col)] = std::max(0, width);
    UpdateScrollBars();
    PlaceEditor();
    viewport()->update();
}

int TStringGrid::FixedColsShown() const { return std::min(fixedCols_, ColCount()); }
int TStringGrid::FixedRowsShown() const { return std::min(fixedRows_, RowCount()); }

int TStringGrid::FixedWidth() const {
    int w = 0;
    for (int c = 0; c < FixedColsShown(); ++c) w += ColWidth(c) + GridLineWidth();
    return w;
}

int TStringGrid::FixedHeight() const { return FixedRowsShown() * (rowHeight_ + GridLineWidth()); }

int TStringGrid::VisibleRows() const {
    return std::max(1, (viewport()->height() - FixedHeight()) / (rowHeight_ + GridLineWidth()));
}

int TStringGrid::LastLeftCol() const {
    // The leftmost scrolling column from which the last column is in sight.
    const int room = viewport()->width() - FixedWidth();
    int left = ColCount() - 1;
    int used = ColCount() > 0 ? ColWidth(left) + GridLineWidth() : 0;
    while (left - 1 >= FixedColsShown() && used + ColWidth(left - 1) + GridLineWidth() <= room) {
        --left;
        used += ColWidth(left) + GridLineWidth();
    }
    return std::max(left, FixedColsShown());
}

void TStringGrid::UpdateScrollBars() {
    const int scrollRows = std::max(0, RowCount() - FixedRowsShown());
    const int visible = VisibleRows();
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, std::max(0, scrollRows - visible));
    v->setPageStep(visible);
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, LastLeftCol() - FixedColsShown()));
    h->setPageStep(1);
    h->setSingleStep(1);
    topRow_ = FixedRowsShown() + v->value();
    leftCol_ = FixedColsShown() + h->value();
}

void TStringGrid::scrollContentsBy(int, int) {
    topRow_ = FixedRowsShown() + verticalScrollBar()->value();
    leftCol_ = FixedColsShown() + horizontalScrollBar()->value();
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
    if (col < FixedColsShown()) {
        for (int c = 0; c < col; ++c) x += ColWidth(c) + GridLineWidth();
        return x;
    }
    if (col < leftCol_) return -1;
    x = FixedWidth();
    for (int c = leftCol_; c < col && x <= viewport()->width(); ++c) x += ColWidth(c) + GridLineWidth();
    return x;
}

int TStringGrid::RowY(int row) const {
    if (row < 0 || row >= RowCount()) return -1;
    if (row < FixedRowsShown()) return row * (rowHeight_ + GridLineWidth());
    if (row < topRow_) return -1;
    const long long y = FixedHeight() + static_cast<long long>(row - topRow_) * (rowHeight_ + GridLineWidth());
    return y > viewport()->height() ? viewport()->height() + 1 : static_cast<int>(y);
}

QRect TStringGrid::CellRect(int row, int col) const {
    const int x = ColumnX(col), y = RowY(row);
    if (x < 0 || y < 0 || x > viewport()->width() || y > viewport()->height()) return {};
    return QRect(x, y, ColWidth(col), rowHeight_);
}

int TStringGrid::ColumnAt(int x) const {
    int left = 0;
    for (int c = 0; c < FixedColsShown(); ++c) {
        left += ColWidth(c) + GridLineWidth();
        if (x < left) return c;
    }
    for (int c = leftCol_; c < ColCount(); ++c) {
        left += ColWidth(c) + GridLineWidth();
        if (x < left) return c;
        if (left > viewport()->width()) break;
    }
    return -1;
}

int TStringGrid::RowAt(int y) const {
    const int step = rowHeight_ + GridLineWidth();
    if (y < 0) return -1;
    if (y < FixedHeight()) return y / step;
    const long long row = topRow_ + (y - FixedHeight()) / step;
    return row < RowCount() ? static_cast<int>(row) : -1;
}

int TStringGrid::SizingColumnAt(const QPoint& pos) const {
    if (pos.y() >= FixedHeight()) return -1;
    for (int c = 0; c < ColCount(); ++c) {
        const int x = ColumnX(c);
        if (x < 0) continue;
        if (x > viewport()->width()) break;
        const int right = x + ColWidth(c);
        if (std::abs(pos.x() - right) <= kSizingGrip) return c;
    }
    return -1;
}

QRect TStringGrid::Selection() const {
    return QRect(QPoint(std::min(anchorCol_, col_), std::min(anchorRow_, row_)),
                 QPoint(std::max(anchorCol_, col_), std::max(anchorRow_, row_)));
}

void TStringGrid::SetCurrentCell(int row, int col) {
    SelectRange(row, col, row, col);
}

void TStringGrid::SelectRange(int anchorRow, int anchorCol, int row, int col) {
    const auto clampRow = [&](int r) { return std::clamp(r, FixedRowsShown(), std::max(FixedRowsShown(), RowCount() - 1)); };
    const auto clampCol = [&](int c) { return std::clamp(c, FixedColsShown(), std::max(FixedColsShown(), ColCount() - 1)); };
    CommitEdit();
    anchorRow_ = clampRow(anchorRow);
    anchorCol_ = clampCol(anchorCol);
    row_ = clampRow(row);
    col_ = clampCol(col);
    ScrollIntoView(row_, col_);
    viewport()->update();
}

void TStringGrid::MoveCurrent(int row, int col, bool extend) {
    if (extend)
        SelectRange(anchorRow_, anchorCol_, row, col);
    else
        SetCurrentCell(row, col);
}

void TStringGrid::ScrollIntoView(int row, int col) {
    UpdateScrollBars();
    int top = topRow_;
    if (row >= FixedRowsShown()) {
        if (row < top)
            top = row;
        else if (row >= top + VisibleRows())
            top = row - VisibleRows() + 1;
    }
    int left = leftCol_;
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
    topRow_ = FixedRowsShown() + verticalScrollBar()->value();
    leftCol_ = FixedColsShown() + horizontalScrollBar()->value();
}

void TStringGrid::ModelReset() {
    CancelEdit();
    colWidths_.resize(static_cast<std::size_t>(ColCount()), defaultColWidth_);
    selecting_ = false;
    sizingCol_ = -1;
    UpdateScrollBars();
    SelectRange(anchorRow_, anchorCol_, row_, col_);
}

void TStringGrid::FontChanged() {
    // Cell texts are drawn and measured without kerning.
    if (font().kerning()) {
        QFont f = font();
        f.setKerning(false);
        setFont(f);
        return;  // the font change comes back here
    }
    viewport()->setFont(font());
    measure_ = std::make_unique<TextWidth>(font());
    viewport()->update();
}

void TStringGrid::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) FontChanged();
}

QString TStringGrid::SelectionText() const {
    const QRect s = Selection();
    QString text;
    for (int r = s.top(); r <= s.bottom(); ++r) {
        if (r > s.top()) text += u'\n';
        for (int c = s.left(); c <= s.right(); ++c) {
            if (c > s.left()) text += u'\t';
            text += model_->CellText(static_cast<std::size_t>(r), static_cast<std::size_t>(c));
        }
    }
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
    const int step = rowHeight_ + GridLineWidth();

    std::vector<int> cols;
    for (int c = 0; c < FixedColsShown(); ++c) cols.push_back(c);
    for (int c = leftCol_, x = FixedWidth(); c < ColCount() && x <= width; ++c) {
        cols.push_back(c);
        x += ColWidth(c) + GridLineWidth();
    }
    std::vector<int> rows;
    for (int r = 0; r < FixedRowsShown(); ++r) rows.push_back(r);
    for (int r = topRow_, y = FixedHeight(); r < RowCount() && y <= height; ++r, y += step) rows.push_back(r);

    for (const int r : rows) {
        const int y = RowY(r);
        for (const int c : cols) {
            const int x = ColumnX(c);
            const QRect cell(x, y, ColWidth(c), rowHeight_);
            const bool fixed = r < FixedRowsShown() || c < FixedColsShown();
            const bool selected = !fixed && selection.contains(c, r);
            const bool current = r == row_ && c == col_;
            QColor back = pal.color(QPalette::Base), fore = pal.color(QPalette::Text);
            if (fixed) {
                back = pal.color(QPalette::Button);
                fore = pal.color(QPalette::ButtonText);
            } else if (selected && !(current && hasFocus())) {
                back = pal.color(QPalette::Highlight);
                fore = pal.color(QPalette::HighlightedText);
            }
            p.fillRect(cell, back);
            const QColor line = fixed ? fixedLine : cellLine;
            p.setPen(line);
            p.drawLine(cell.right() + 1, cell.top(), cell.right() + 1, cell.bottom() + 1);
            p.drawLine(cell.left(), cell.bottom() + 1, cell.right() + 1, cell.bottom() + 1);
            if (fixed) {
                // Headings look raised.
                p.setPen(pal.color(QPalette::Light));
                p.drawLine(cell.topLeft(), cell.topRight());
                p.drawLine(cell.topLeft(), cell.bottomLeft());
            }
            if (editor_ != nullptr && editor_->isVisible() && r == editRow_ && c == editCol_) continue;
            p.setPen(fore);
            p.save();
            p.setClipRect(cell);
            p.drawText(cell.adjusted(kTextInset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       model_->CellText(static_cast<std::size_t>(r), static_cast<std::size_t>(c)));
            p.restore();
            if (current && hasFocus() && !fixed) {
                p.setPen(pal.color(QPalette::Text));
                p.drawRect(cell.adjusted(0, 0, -1, -1));
            }
        }
    }
}

void TStringGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    const int sizing = SizingColumnAt(pos);
    if (sizing >= 0) {
        CommitEdit();
        sizingCol_ = sizing;
        sizingStartX_ = pos.x();
        sizingStartWidth_ = ColWidth(sizing);
        return;
    }
    const int r = RowAt(pos.y()), c = ColumnAt(pos.x());
    if (r < FixedRowsShown() || c < FixedColsShown()) return;
    MoveCurrent(r, c, event->modifiers() & Qt::ShiftModifier);
    selecting_ = true;
}

void TStringGrid::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (sizingCol_ >= 0) {
        SetColWidth(sizingCol_, sizingStartWidth_ + pos.x() - sizingStartX_);
        return;
    }
    if (selecting_ && (event->buttons() & Qt::LeftButton)) {
        const int r = RowAt(std::clamp(pos.y(), FixedHeight(), viewport()->height() - 1));
        const int c = ColumnAt(std::clamp(pos.x(), FixedWidth(), viewport()->width() - 1));
        if (r >= 0 && c >= 0) SelectRange(anchorRow_, anchorCol_, r, c);
        return;
    }
    viewport()->setCursor(SizingColumnAt(pos) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void TStringGrid::mouseReleaseEvent(QMouseEvent*) {
    sizingCol_ = -1;
    selecting_ = false;
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int r = RowAt(pos.y()), c = ColumnAt(pos.x());
    if (r == row_ && c == col_) StartEditing();
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
        case Qt::Key_Up: MoveCurrent(row_ - 1, col_, extend); return;
        case Qt::Key_Down: MoveCurrent(row_ + 1, col_, extend); return;
        case Qt::Key_Left: MoveCurrent(row_, col_ - 1, extend); return;
        case Qt::Key_Right: MoveCurrent(row_, col_ + 1, extend); return;
        case Qt::Key_PageUp: MoveCurrent(row_ - VisibleRows(), col_, extend); return;
        case Qt::Key_PageDown: MoveCurrent(row_ + VisibleRows(), col_, extend); return;
        case Qt::Key_Home: MoveCurrent(control ? 0 : row_, 0, extend); return;
        case Qt::Key_End: MoveCurrent(control ? RowCount() - 1 : row_, ColCount() - 1, extend); return;
        case Qt::Key_F2:
        case Qt::Key_Return:
        case Qt::Key_Enter: StartEditing(); return;
        default: break;
    }
    const QString typed = event->text();
    if (!control && !typed.isEmpty() && typed.at(0).isPrint()) {
        StartEditing(&typed);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool TStringGrid::IsEditing() const { return editor_ != nullptr && editor_->isVisible(); }

void TStringGrid::StartEditing(const QString* replaceWith) {
    if (row_ < FixedRowsShown() || col_ < FixedColsShown() || row_ >= RowCount() || col_ >= ColCount()) return;
    if (editor_ == nullptr) {
        editor_ = new QLineEdit(viewport());
        editor_->setFrame(false);
        editor_->installEventFilter(this);
    }
    editRow_ = row_;
    editCol_ = col_;
    ScrollIntoView(row_, col_);
    editor_->setText(replaceWith != nullptr ? *replaceWith
                                            : model_->CellText(static_cast<std::size_t>(row_), static_cast<std::size_t>(col_)));
    PlaceEditor();
    editor_->show();
    editor_->setFocus();
    if (replaceWith == nullptr) editor_->selectAll();
}

void TStringGrid::PlaceEditor() {
    if (!IsEditing()) return;
    const QRect r = CellRect(editRow_, editCol_);
    if (r.isEmpty())
        editor_->move(-10000, -10000);
    else
        editor_->setGeometry(r);
}

void TStringGrid::CommitEdit() {
    if (!IsEditing()) return;
    const int r = editRow_, c = editCol_;
    const QString text = editor_->text();
    CancelEdit();
    if (text != model_->CellText(static_cast<std::size_t>(r), static_cast<std::size_t>(c)))
        model_->SetCellText(static_cast<std::size_t>(r), static_cast<std::size_t>(c), text);
}

void TStringGrid::CancelEdit() {
    if (!IsEditing()) return;
    const bool hadFocus = editor_->hasFocus();
    editRow_ = editCol_ = -1;
    editor_->hide();
    if (hadFocus) setFocus();
    viewport()->update();
}

bool TStringGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && IsEditing()) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
                case Qt::Key_Escape: CancelEdit(); return true;
                case Qt::Key_Return:
                case Qt::Key_Enter: CommitEdit(); return true;
                case Qt::Key_Up: CommitEdit(); MoveCurrent(row_ - 1, col_, false); return true;
                case Qt::Key_Down: CommitEdit(); MoveCurrent(row_ + 1, col_, false); return true;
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
