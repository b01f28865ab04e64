// The window's layout: places after resizes, anchors, captions, tab order,
// and the painted background.
#include <QAction>

#include "GuiTest.h"
#include "GuiTestMain.h"
#include "StatusLine.h"

using namespace guitest;

class Layout : public QObject {
    Q_OBJECT
private slots:
    void storedPlacesAndCaptions();
    void buttonsFollowResizes_data();
    void buttonsFollowResizes();
    void tabOrder();
    void tooSmallStopsAtAMinimumThatKeepsEveryControl();
    void backgroundGradient();
};

void Layout::storedPlacesAndCaptions() {
    Window w;
    TfrmMain& f = *w.form;
    QCOMPARE(f.size(), QSize(692, 538));
    QCOMPARE(f.btnOpenFile->geometry(), QRect(8, 8, 109, 27));
    QCOMPARE(f.btnClose->geometry(), QRect(608, 503, 76, 27));
    QCOMPARE(f.btnExport->geometry(), QRect(208, 503, 153, 27));
    // The status line fills the bottom row between the two buttons.
    QCOMPARE(f.lblStatus->geometry(), QRect(369, 503, 231, 27));
    QVERIFY(f.lblStatus->isVisible());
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
    QTest::newRow("smaller") << QSize(600, 420);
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

// Made as small as the user drags it (300 by 200), the window stops at a
// size where every control is inside it, whole, and none covers another.
void Layout::tooSmallStopsAtAMinimumThatKeepsEveryControl() {
    Window w;
    TfrmMain& f = *w.form;
    f.resize(QSize(300, 200));
    QVERIFY(f.width() > 300 && f.height() > 200);
    const QRect client = f.rect();
    const QList<QWidget*> controls{f.btnOpenFile, f.lblFileName, f.tree, f.gridFields, f.btnExport, f.lblStatus, f.btnClose};
    for (QWidget* c : controls) {
        QVERIFY2(client.contains(c->geometry()), qPrintable(c->metaObject()->className()));
        QVERIFY(c->width() > 0 && c->height() > 0);
    }
    // The bottom row: export, the status line, close, left to right.
    QVERIFY(f.btnExport->geometry().right() < f.lblStatus->x());
    QVERIFY(f.lblStatus->geometry().right() < f.btnClose->x());
    QVERIFY(f.gridFields->geometry().bottom() < f.btnExport->y());
    // The find bar too keeps the grid some rows.
    f.pnlFind->Open();
    QVERIFY(f.pnlFind->isVisible());
    QVERIFY(client.contains(f.pnlFind->geometry()));
    QVERIFY(f.gridFields->height() > 3 * f.gridFields->DefaultRowHeight());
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
