#pragma once
// The tree of tables: nodes that carry nothing but their text, read-only,
// the selection highlighted also without the focus, a right click that does
// not select, and the context menu from a right click, the Menu key or
// Shift+F10. Sorting is off or by node text, every level, compared the way
// the user's locale orders text.
#include <QCollator>
#include <QTreeWidget>

class TTreeView final : public QTreeWidget {
    Q_OBJECT
public:
    enum TSortType { stNone, stText };

    explicit TTreeView(QWidget* parent);

    // Switching to stText sorts the whole tree at once and keeps it sorted.
    void SetSortType(TSortType type);
    TSortType SortType() const { return FSortType; }

    QTreeWidgetItem* Selected() const;
    // 0 for a top node, 1 for its children, and so on.
    static int Level(const QTreeWidgetItem* node);
    // The node at `index` of the depth-first order of all nodes, or null.
    QTreeWidgetItem* NodeAt(int index) const;

    QTreeWidgetItem* AddChild(QTreeWidgetItem* parent, const QString& text);
    bool TextLess(const QString& a, const QString& b) const;

signals:
    // The user asked for the context menu at `globalPos`.
    void PopupRequested(const QPoint& globalPos);
    // The user clicked in the tree with the left button, and the click's
    // press did not change the selection: a click that selects another node
    // is told by the selection's change alone, so that one click shows a
    // table once. The second click of a double-click is not told either.
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A click where no node is, or a Ctrl+click (Ctrl+Space) on the selected
    // node, keeps the selection: a node once selected stays so until another
    // is selected.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    QPoint KeyboardPopupPoint() const;

    TSortType FSortType = stText;
    bool FPressSelected = false;  // the last press changed the selection
    bool FDoubleClicked = false;  // the last press was a double-click's second
    QCollator FCollator;
};
