// The window's layout: places after resizes, anchors, captions, tab order,
// and the painted background.
#include <QAction>

#include "GuiTest.h"
#include "GuiTestMain.h"

using namespace guitest;

class Layout : public QObject {
    Q_OBJECT
private slots:
    void storedPlacesAndCaptions();
    void buttonsFollowResizes_data();
    void buttonsFollowResizes();
    void tabOrder();
    void backgroundGradient();
};

void Layout::storedPlacesAndCaptions() {
    Window w;
    TfrmMain& f = *w.form;
    QCOMPARE(f.size(), QSize(692, 538));
    QCOMPARE(f.btnOpenFile->geometry(), QRect(8, 8, 109, 27));
    QCOMPARE(f.btnClose->geometry(), QRect(608, 503, 76, 27));
    QCOMPARE(f.btnExport->geometry(), QRect(208, 503, 153, 27));
    QCOMPARE(f.tree->geometry(), QRect(8, 43, 191, 487));
    QCOMPARE(f.gridFields->geometry(), QRect(208, 43, 476, 451));
    QCOMPARE(f.lblFileName->geometry(), QRect(130, 14, 554, 17));
    QCOMPARE(f.btnOpenFile->text(), QStringLiteral("Открыть файл..."));
    QCOMPARE(f.btnClose->text(), QStringLiteral("Закрыть"));
    QCOMPARE(f.btnExport->text(), QStringLiteral("Экспорт таблицы в Excel..."));
    QCOMPARE(f.mnRawExport->text(), QStringLiteral("Экспорт raw-данных..."));
    QCOMPARE(f.lblFileName->Caption(), QString());
    QCOMPARE(f.font().pixelSize(), 11);
    QCOMPARE(f.lblFileName->font().pixelSize(), 13);
    QVERIFY(f.lblFileName->font().bold());
    QTreeWidgetItem* root = f.tree->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("DB"));
    QCOMPARE(root->childCount(), 2);
    QCOMPARE(root->child(0)->text(0), QStringLiteral("System Tables"));
    QCOMPARE(root->child(1)->text(0), QStringLiteral("User Tables"));
    QVERIFY(!root->isExpanded());
    QCOMPARE(f.gridFields->ColCount(), 2);
    QCOMPARE(f.gridFields->RowCount(), 4);
    QCOMPARE(f.gridFields->FixedCols(), 1);
    QCOMPARE(f.gridFields->FixedRows(), 0);
}

void Layout::buttonsFollowResizes_data() {
    QTest::addColumn<QSize>("client");
    QTest::newRow("larger") << QSize(900, 700);
    QTest::newRow("smaller") << QSize(500, 400);
    QTest::newRow("back to stored") << QSize(692, 538);
}

void Layout::buttonsFollowResizes() {
    QFETCH(QSize, client);
    Window w;
    TfrmMain& f = *w.form;
    f.resize(QSize(750, 600));
    f.resize(client);
    const int dx = client.width() - 692, dy = client.height() - 538;
    QCOMPARE(f.btnClose->pos(), QPoint(608 + dx, 503 + dy));
    QCOMPARE(f.btnExport->pos(), QPoint(208, 503 + dy));
    QCOMPARE(f.btnOpenFile->pos(), QPoint(8, 8));
    QCOMPARE(f.tree->geometry(), QRect(8, 43, 191, 487 + dy));
    QCOMPARE(f.gridFields->geometry(), QRect(208, 43, 476 + dx, 451 + dy));
    QCOMPARE(f.lblFileName->geometry(), QRect(130, 14, 554 + dx, 17));
    // The bottom buttons keep 9 pixels below the grid.
    QCOMPARE(f.btnExport->y() - (f.gridFields->geometry().bottom() + 1), 9);
}

void Layout::tabOrder() {
    Window w;
    TfrmMain& f = *w.form;
    const QList<QWidget*> order{f.tree, f.gridFields, f.btnOpenFile, f.btnClose, f.btnExport};
    // The focus chain also holds inner widgets (the grid's viewport, the
    // scroll bars); only the window's controls are compared.
    QList<QWidget*> chain;
    QWidget* at = f.tree;
    do {
        if (order.contains(at)) chain << at;
        at = at->nextInFocusChain();
    } while (at != f.tree && chain.size() < order.size());
    QCOMPARE(chain, order);
    QCOMPARE(f.lblFileName->focusPolicy(), Qt::NoFocus);
}

void Layout::backgroundGradient() {
    Window w;
    TfrmMain& f = *w.form;
    const QImage image = f.grab().toImage();
    // In the gap between the tree and the grid. Client height 538: 255 bands
    // of 2 rows measured over an outer height of 565; band i starts at row 2i.
    const int x = 203;
    QCOMPARE(image.pixelColor(x, 0), QColor(205, 204, 223));
    QCOMPARE(image.pixelColor(x, 1), QColor(205, 204, 223));
    // Band 127: 205 + 48 * 127 / 254, 204 + 49 * 127 / 254 (228.5, rounded
    // away from zero), 223 + 30 * 127 / 254.
    QCOMPARE(image.pixelColor(x, 254), QColor(229, 229, 238));
    QCOMPARE(image.pixelColor(x, 255), QColor(229, 229, 238));
    // The last band and the leftover rows below it: the first colour.
    QCOMPARE(image.pixelColor(x, 508), QColor(253, 253, 253));
    QCOMPARE(image.pixelColor(x, 537), QColor(253, 253, 253));
}

QELM_GUI_TEST(Layout)
#include "test_layout.moc"
