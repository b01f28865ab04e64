/*
 * A one-column, read-only tree whose nodes, made by `AddChild` as `TextNode`, sort through a
 * collator of the user's locale that each node reaches through its tree, with rows spaced by
 * `RowDelegate`. The mouse handlers record whether the last press changed the selection or was the
 * second press of a double-click, and a left release emits `Clicked` only when neither happened. A
 * right click, the Menu key and Shift+F10 all end in `PopupRequested` with a global point.
 * `selectionCommand` drops deselect and toggle commands, so a selected node stays selected.
 */
#include "TreeView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <algorithm>

#include "Fonts.h"

namespace {

// A node ordered by its text through the tree's collation.
class TextNode final : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // A node not yet in a tree, or in a tree of another class, has no collator to reach and falls
    // back to QString's code-unit order.
    bool operator<(const QTreeWidgetItem& other) const override {
        const auto* tree = qobject_cast<const TTreeView*>(treeWidget());
        const QString a = text(0), b = other.text(0);
        return tree != nullptr ? tree->TextLess(a, b) : a < b;
    }
};

// Rows a line of the tree's font apart plus a margin, as the classic tree
// spaces them (16 pixels for Tahoma 8 points), so that accents and
// descenders stay clear of the next row.
class RowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only ever raises the style's height, never lowers it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), FullLineHeight(option.font) + RowMargin));
        return size;
    }

private:
    static constexpr int RowMargin = 3;
};

}  // namespace

// The collator takes the default locale once, here; a later change of the default locale does not
// reach it.
TTreeView::TTreeView(QWidget* parent) : QTreeWidget(parent), FCollator(QLocale()) {
    setColumnCount(1);
    setHeaderHidden(true);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setIndentation(19);
    setItemDelegate(new RowDelegate(this));
    // With uniform heights the view takes one row's size hint for every row, so the delegate's
    // height holds for the whole tree.
    setUniformRowHeights(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // The selection keeps its active colours when the focus goes elsewhere.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
    header()->setSortIndicator(0, Qt::AscendingOrder);
    SetSortType(stText);
}

bool TTreeView::TextLess(const QString& a, const QString& b) const { return FCollator.compare(a, b) < 0; }

void TTreeView::SetSortType(TSortType type) {
    FSortType = type;
    // Turning sorting off keeps the present order; nodes added afterwards are appended where they
    // are added.
    if (type == stNone) {
        setSortingEnabled(false);
    } else {
        // `setSortingEnabled(true)` sorts by the header's indicator, so the indicator is set to
        // column 0 ascending first.
        header()->setSortIndicator(0, Qt::AscendingOrder);
        setSortingEnabled(true);
        sortItems(0, Qt::AscendingOrder);
    }
}

// In single selection there is at most one selected node; null when there is none.
QTreeWidgetItem* TTreeView::Selected() const {
    const QList<QTreeWidgetItem*> items = selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

// Counts the parents up to a top node, whose parent is null: a grandchild of a top node gives 2.
// `node` must not be null.
int TTreeView::Level(const QTreeWidgetItem* node) {
    int level = 0;
    for (const QTreeWidgetItem* p = node->parent(); p != nullptr; p = p->parent()) ++level;
    return level;
}

// The iterator walks every node depth-first, collapsed children included, so the cost grows with
// `index`; a negative or too large index walks the whole tree and gives null.
QTreeWidgetItem* TTreeView::NodeAt(int index) const {
    int i = 0;
    for (QTreeWidgetItemIterator it(const_cast<TTreeView*>(this)); *it != nullptr; ++it, ++i)
        if (i == index) return *it;
    return nullptr;
}

// The node is handed to its parent, or to the tree, which then owns it; the returned pointer stays
// valid as long as the tree keeps it. With sorting on, the node lands at its sorted place.
QTreeWidgetItem* TTreeView::AddChild(QTreeWidgetItem* parent, const QString& text) {
    auto node = std::make_unique<TextNode>(QStringList{text});
    TextNode* raw = node.get();
    if (parent != nullptr)
        parent->addChild(node.release());
    else
        addTopLevelItem(node.release());
    return raw;
}

void TTreeView::mousePressEvent(QMouseEvent* event) {
    // A right click leaves the selection and the current node alone.
    if (event->button() == Qt::RightButton) {
        // Accepted without the base handler, so neither the selection nor the current node moves,
        // and the flags keep their values; the menu comes through `contextMenuEvent`.
        event->accept();
        return;
    }
    const QTreeWidgetItem* before = Selected();
    QTreeWidget::mousePressEvent(event);
    FPressSelected = Selected() != before;
    // A new press ends any double-click seen before.
    FDoubleClicked = false;
}

void TTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QTreeWidgetItem* before = Selected();
    QTreeWidget::mouseDoubleClickEvent(event);
    FPressSelected = Selected() != before;
    // Qt sends press, release, double-click, release; this flag keeps the second release from
    // emitting `Clicked`.
    FDoubleClicked = true;
}

void TTreeView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // A click on the selected node, or on empty space (which `selectionCommand` leaves alone),
    // emits; a click that selects another node does not.
    const bool told = FPressSelected || FDoubleClicked;
    FPressSelected = FDoubleClicked = false;
    if (!told) emit Clicked();
}

void TTreeView::contextMenuEvent(QContextMenuEvent* event) {
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : KeyboardPopupPoint();
    event->accept();
    emit PopupRequested(at);
}

void TTreeView::keyPressEvent(QKeyEvent* event) {
    // Only the bare Menu key and exactly Shift+F10; any other modifier goes to the base handler.
    const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (menuKey || shiftF10) {
        event->accept();
        emit PopupRequested(KeyboardPopupPoint());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags TTreeView::selectionCommand(const QModelIndex& index,
                                                                const QEvent* event) const {
    const QItemSelectionModel::SelectionFlags command = QTreeWidget::selectionCommand(index, event);
    // An invalid index (a click where no node is) or a command carrying Deselect or Toggle becomes
    // no change at all.
    if (!index.isValid() || command.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return command;
}

QPoint TTreeView::KeyboardPopupPoint() const {
    const QTreeWidgetItem* node = Selected();
    // Without a selected node, or with an invalid rectangle, the menu opens at the viewport's
    // top-left corner.
    const QRect r = node != nullptr ? visualItemRect(node) : QRect();
    const QPoint local = r.isValid() ? r.bottomLeft() : QPoint(0, 0);
    return viewport()->mapToGlobal(local);
}
