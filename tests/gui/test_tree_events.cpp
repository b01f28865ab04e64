// The tree's events: clicks and selection changes run the table view only
// for table nodes; the context menu and the enabling of its item.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>

#include "GuiTest.h"
#include "GuiTestMain.h"

using namespace guitest;

// Qt Test calls init before each test function, and cleanup after it, so each test gets a freshly
// opened database.
class TreeEvents : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void clickOnRootOrGroupLeavesTheGrid();
    void keyboardMoveShowsTheTable();
    void popupItemFollowsTheSelectedNode_data();
    void popupItemFollowsTheSelectedNode();
    void rightClickDoesNotSelect();
    void contextMenuFromKeyboard_data();
    void contextMenuFromKeyboard();
    void treeIsReadOnly();

private:
    // Owns the window for one test; reset in cleanup, so no window outlives its test.
    std::unique_ptr<Opened> opened_;
};

void TreeEvents::init() {
    DatabaseBuilder b;
    // The grid holds three heading rows plus the records: 5 rows for calendar with 2 records, and
    // 7 for task with 4.
    AddIntTable(b, "calendar", 200, 2);
    AddIntTable(b, "task", 201, 4);
    opened_ = std::make_unique<Opened>(b);
    QVERIFY(opened_->w.shown.errors.isEmpty());
}

void TreeEvents::cleanup() {
    opened_.reset();
}

void TreeEvents::clickOnRootOrGroupLeavesTheGrid() {
    Window& w = opened_->w;
    w.ShowTable(QStringLiteral("calendar"));
    // Row 4 is calendar's second record, kept so the check can tell that the grid was not rebuilt.
    const QStringList before = w.Row(4);
    QCOMPARE(w.form->gridFields->RowCount(), 5);
    for (QTreeWidgetItem* node : {w.form->tree->topLevelItem(0), w.Group(QStringLiteral("System Tables"))}) {
        // The I-beam is pushed as a marker. If clicking ran the table view the shape could change,
        // so it is checked after the click and then popped so that the loop's next pass starts
        // clean.
        QGuiApplication::setOverrideCursor(QCursor(Qt::IBeamCursor));
        w.Click(node);
        // Nothing ran: not even the hourglass came and went.
        QVERIFY(QGuiApplication::overrideCursor() != nullptr);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::IBeamCursor);
        QGuiApplication::restoreOverrideCursor();
        QCOMPARE(w.form->gridFields->RowCount(), 5);
        QCOMPARE(w.Row(4), before);
    }
}

// Down moves the tree from calendar to task; the selection change alone must show task. Its row 6
// is the fourth record, whose value is 4.
void TreeEvents::keyboardMoveShowsTheTable() {
    Window& w = opened_->w;
    w.ShowTable(QStringLiteral("calendar"));
    w.form->tree->setFocus();
    QTest::keyClick(w.form->tree, Qt::Key_Down);
    QCOMPARE(w.form->tree->Selected()->text(0), QStringLiteral("task"));
    QCOMPARE(w.form->gridFields->RowCount(), 7);
    QCOMPARE(w.Cell(6, 1), QStringLiteral("4"));
}

// An empty group means the node is itself a group, looked up by w.Group. "DB" stands for the root
// item, and "nothing" leaves no item current.
void TreeEvents::popupItemFollowsTheSelectedNode_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("node");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("nothing") << QString() << QString() << false;
    QTest::newRow("root") << QString() << QStringLiteral("DB") << false;
    QTest::newRow("group") << QString() << QStringLiteral("User Tables") << false;
    QTest::newRow("user table") << QStringLiteral("User Tables") << QStringLiteral("task") << true;
    QTest::newRow("system table") << QStringLiteral("System Tables") << QStringLiteral("systables") << true;
}

void TreeEvents::popupItemFollowsTheSelectedNode() {
    QFETCH(QString, group);
    QFETCH(QString, node);
    QFETCH(bool, enabled);
    Window& w = opened_->w;
    TTreeView* tree = w.form->tree;
    // The test clears the selection, so only setCurrentItem decides the node.
    tree->clearSelection();
    if (node == QLatin1String("DB"))
        tree->setCurrentItem(tree->topLevelItem(0));
    else if (!node.isEmpty())
        tree->setCurrentItem(group.isEmpty() ? w.Group(node) : w.Node(group, node));
    // Start from the opposite state, so that the popup has to set it.
    w.form->mnRawExport->setEnabled(!enabled);
    // Emits the tree's popup request directly: the menu must appear and set the item's state.
    emit tree->PopupRequested(tree->mapToGlobal(QPoint(5, 5)));
    QVERIFY(w.form->PopupMenu1->isVisible());
    QCOMPARE(w.form->mnRawExport->isEnabled(), enabled);
    // Closed, so that no menu is left open after the test.
    w.form->PopupMenu1->close();
}

void TreeEvents::rightClickDoesNotSelect() {
    Window& w = opened_->w;
    TTreeView* tree = w.form->tree;
    // Expanded, so that task has an on-screen rect to click.
    w.Group(QStringLiteral("User Tables"))->setExpanded(true);
    QTreeWidgetItem* calendar = w.Node(QStringLiteral("User Tables"), QStringLiteral("calendar"));
    QTreeWidgetItem* task = w.Node(QStringLiteral("User Tables"), QStringLiteral("task"));
    w.Click(calendar);
    QSignalSpy popups(tree, &TTreeView::PopupRequested);
    const QPoint over = tree->visualItemRect(task).center();
    // A real right click sends the press and then a context-menu event; both are sent here.
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, over);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, over, tree->viewport()->mapToGlobal(over));
    QApplication::sendEvent(tree->viewport(), &menu);
    // One popup request, and the selection and current item remain calendar.
    QCOMPARE(popups.size(), 1);
    QCOMPARE(tree->Selected(), calendar);
    QCOMPARE(tree->currentItem(), calendar);
    // The item applies to the selected table, whichever node is under the pointer.
    QVERIFY(w.form->PopupMenu1->isVisible());
    QVERIFY(w.form->mnRawExport->isEnabled());
    w.form->PopupMenu1->close();
    // The grid still shows calendar: its first record, value 1, in row 3, and 5 rows.
    QCOMPARE(w.Cell(3, 1), QStringLiteral("1"));
    QCOMPARE(w.form->gridFields->RowCount(), 5);
}

void TreeEvents::contextMenuFromKeyboard_data() {
    // Keys and modifiers are stored as int and cast back when pressed.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

void TreeEvents::contextMenuFromKeyboard() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Window& w = opened_->w;
    QSignalSpy popups(w.form->tree, &TTreeView::PopupRequested);
    w.form->tree->setFocus();
    QTest::keyClick(w.form->tree, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(popups.size(), 1);
    QVERIFY(w.form->PopupMenu1->isVisible());
    w.form->PopupMenu1->close();
}

// F2 and a double click are the usual ways to start editing an item. No line editor may become
// visible, and the text must stay the same.
void TreeEvents::treeIsReadOnly() {
    Window& w = opened_->w;
    QTreeWidgetItem* task = w.Node(QStringLiteral("User Tables"), QStringLiteral("task"));
    w.Click(task);
    QTest::keyClick(w.form->tree, Qt::Key_F2);
    QTest::mouseDClick(w.form->tree->viewport(), Qt::LeftButton, {}, w.form->tree->visualItemRect(task).center());
    for (const QLineEdit* editor : w.form->tree->findChildren<QLineEdit*>()) QVERIFY(!editor->isVisible());
    QCOMPARE(task->text(0), QStringLiteral("task"));
}

QELM_GUI_TEST(TreeEvents)
#include "test_tree_events.moc"
