// The tree keeps its selected node when the user clicks where no node is or
// Ctrl+clicks the selected node: the commands that work on the selected
// table go on working.
#include <QAction>
#include <QMenu>

#include "GuiTest.h"
#include "GuiTestMain.h"

using namespace guitest;

class TreeSelection : public QObject {
    Q_OBJECT
private slots:
    void selectionStays_data();
    void selectionStays();
};

void TreeSelection::selectionStays_data() {
    QTest::addColumn<QString>("click");
    QTest::newRow("blank space") << QStringLiteral("blank");
    QTest::newRow("Ctrl+click on the selected node") << QStringLiteral("ctrl");
    QTest::newRow("Ctrl+click twice") << QStringLiteral("ctrl twice");
}

void TreeSelection::selectionStays() {
    QFETCH(QString, click);
    DatabaseBuilder b;
    AddIntTable(b, "calendar", 200, 2);
    AddIntTable(b, "task", 201, 4);
    Opened opened(b);
    Window& w = opened.w;
    TTreeView* tree = w.form->tree;
    QTreeWidgetItem* task = w.ShowTable(QStringLiteral("task"));
    QVERIFY(task != nullptr);
    QCOMPARE(tree->Selected(), task);

    if (click == QLatin1String("blank")) {
        // Below the last node: the tree has far fewer nodes than rows of room.
        const QPoint blank(tree->viewport()->width() / 2, tree->viewport()->height() - 4);
        QVERIFY(!tree->indexAt(blank).isValid());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, blank);
    } else {
        const QPoint at = tree->visualItemRect(task).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        if (click == QLatin1String("ctrl twice")) QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    }

    QCOMPARE(tree->Selected(), task);
    QVERIFY(task->isSelected());
    QCOMPARE(w.form->gridFields->RowCount(), 7);
    QCOMPARE(w.Cell(6, 1), QStringLiteral("4"));
    // The popup's item and the Excel button still work on "task".
    emit w.form->PopupMenu1->aboutToShow();
    QVERIFY(w.form->mnRawExport->isEnabled());
    w.form->btnExport->click();  // no answer queued: the user cancels
    QCOMPARE(w.save.seen.size(), 1u);
    QCOMPARE(w.save.seen[0].fileName, QStringLiteral("task.xls"));
    QVERIFY(w.shown.errors.isEmpty());
}

QELM_GUI_TEST(TreeSelection)
#include "test_tree_selection.moc"
