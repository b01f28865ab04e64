// Finding in the grid: Ctrl+F opens the find bar below the grid, F3 and
// Shift+F3 step through the matches in the shown order (case aside, edited
// cells by their new text), make the match current and bring it into view,
// go round once at either end, and say when there is none. A cell whose text
// is cut by its column shows the whole text in a tooltip.
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>

#include "GuiTest.h"
#include "GuiTestMain.h"

using namespace guitest;

namespace {

std::string Ansi(const QString& text) { return ToAnsi(text); }

constexpr int H = 3;  // heading rows
constexpr int NameCol = 2, CityCol = 3;
constexpr int Records = 300;

// "people": Id, Name (char), City (varchar, UTF-8); a few rows stand out.
DatabaseBuilder People() {
    DatabaseBuilder b;
    auto& t = b.AddTable("people", 200,
                         {{"Id", qelm::testdb::Int, 4}, {"Name", qelm::testdb::Char, 24}, {"City", qelm::testdb::VarChar, 30}});
    for (int i = 0; i < Records; ++i) {
        QString name = QStringLiteral("Иванов");
        QString city = QStringLiteral("Тверь");
        if (i == 150 || i == 170) city = QStringLiteral("Москва");
        if (i == 200) {
            // Both cells of one row.
            name = QStringLiteral("Ёлкин");
            city = QStringLiteral("Ёлки-Палки");
        }
        if (i == 5) name = QStringLiteral("Особый");
        if (i == 7) name = QStringLiteral("Константинопольский");
        b.AddRecord(t, Record()
                           .Int(static_cast<std::uint32_t>(5000 + i))
                           .Char(Ansi(name), 24)
                           .VarChar(city.toStdString(), 30)
                           .Raw(std::string(12, '\x0A')));
    }
    return b;
}

struct FindShown : Opened {
    FindShown() : Opened(People()) {
        w.ShowTable(QStringLiteral("people"));
        // The window's keys reach an active window only (under a real X server).
        w.form->activateWindow();
        active = QTest::qWaitForWindowActive(w.form.get(), LongWait);
    }
    bool active = false;
    TfrmMain& Form() const { return *w.form; }
    TStringGrid& Grid() const { return *w.form->gridFields; }
    TFindBar& Bar() const { return *w.form->pnlFind; }
    QString Status() const { return Bar().lblStatus->text(); }

    // Ctrl+F and the text typed.
    void Type(const QString& text) {
        QVERIFY(active);
        QTest::keyClick(w.form.get(), Qt::Key_F, Qt::ControlModifier);
        Retype(text);
    }
    // A new text in the bar, over the old (typing Cyrillic through QTest
    // asks for Latin-1).
    void Retype(const QString& text) {
        Bar().edtFind->selectAll();
        Bar().edtFind->insert(text);
    }
    // A key (F3, Shift+F3, Enter...) pressed where the focus is, and the
    // search it starts ended.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QSignalSpy ended(&Bar(), &TFindBar::SearchEnded);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.form.get(), key, modifiers);
        QVERIFY(ended.count() > 0 || ended.wait(LongWait));
        QVERIFY(!Bar().Searching());
    }
    // The current cell, and it is in sight.
    QPoint Current() const {
        const int row = Grid().Row(), col = Grid().Col();
        const QRect cell = Grid().CellRect(row, col);
        if (cell.isEmpty() || !Grid().viewport()->rect().contains(cell)) return {-1, -1};
        if (row < Grid().TopRow()) return {-2, -2};
        return {col, row};
    }
};

}  // namespace

class Find : public QObject {
    Q_OBJECT
private slots:
    void ctrlFShowsTheBarBelowTheGrid();
    void f3StepsThroughMatchesAndGoesRound();
    void shiftF3StepsBack();
    void matchesInOneRowAndCase_data();
    void matchesInOneRowAndCase();
    void notFoundIsSaid();
    void editedCellIsFoundByItsNewText();
    void enterAndTheButtonFindNext();
    void tooltipForACutTextOnly();
};

void Find::ctrlFShowsTheBarBelowTheGrid() {
    FindShown s;
    QVERIFY(s.active);
    TfrmMain& f = s.Form();
    const QRect gridBefore = f.gridFields->geometry();
    QVERIFY(f.pnlFind->isHidden());
    QTest::keyClick(f.gridFields, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.pnlFind->isVisible());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.pnlFind->edtFind));
    QCOMPARE(f.pnlFind->lblFind->text(), QStringLiteral("Найти"));
    QCOMPARE(f.pnlFind->btnNext->text(), QStringLiteral("Далее"));
    // The bar takes the bottom of the grid's place, the buttons keep theirs,
    // at every size.
    for (const QSize size : {QSize(692, 538), QSize(900, 700), QSize(420, 260), QSize(692, 538)}) {
        f.resize(size);
        const QRect grid = f.gridFields->geometry(), bar = f.pnlFind->geometry();
        QCOMPARE(grid.top(), gridBefore.top());
        QCOMPARE(bar.left(), grid.left());
        QCOMPARE(bar.width(), grid.width());
        QVERIFY2(grid.bottom() < bar.top(), qPrintable(QStringLiteral("%1 %2").arg(grid.bottom()).arg(bar.top())));
        QCOMPARE(bar.bottom(), gridBefore.top() + (f.height() - 43 - 44) - 1);
        QVERIFY(bar.bottom() < f.btnExport->geometry().top());
        QVERIFY(!bar.intersects(f.btnClose->geometry()));
    }
    // Esc hides it, and the grid has its whole place back.
    QTest::keyClick(f.pnlFind->edtFind, Qt::Key_Escape);
    QVERIFY(f.pnlFind->isHidden());
    QCOMPARE(f.gridFields->geometry(), gridBefore);
    // The close button as well.
    QTest::keyClick(f.gridFields, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.pnlFind->isVisible());
    f.pnlFind->btnHide->click();
    QVERIFY(f.pnlFind->isHidden());
    QCOMPARE(f.gridFields->geometry(), gridBefore);
}

void Find::f3StepsThroughMatchesAndGoesRound() {
    FindShown s;
    QCOMPARE(s.Current(), QPoint(1, H));
    s.Type(QStringLiteral("МОСКВА"));
    s.Press(Qt::Key_F3);
    // Far below the first screen: scrolled into view.
    QCOMPARE(s.Current(), QPoint(CityCol, H + 150));
    QVERIFY(s.Grid().TopRow() > H);
    QCOMPARE(s.Status(), QString());
    s.Press(Qt::Key_F3);
    QCOMPARE(s.Current(), QPoint(CityCol, H + 170));
    // Past the last match: round to the first, and the bar says so.
    s.Press(Qt::Key_F3);
    QCOMPARE(s.Current(), QPoint(CityCol, H + 150));
    QCOMPARE(s.Status(), QStringLiteral("Поиск продолжен с начала таблицы"));
    s.Press(Qt::Key_F3);
    QCOMPARE(s.Current(), QPoint(CityCol, H + 170));
    QCOMPARE(s.Status(), QString());
}

void Find::shiftF3StepsBack() {
    FindShown s;
    s.Grid().SetCurrentCell(H + 160, 1);
    s.Type(QStringLiteral("москва"));
    s.Press(Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(s.Current(), QPoint(CityCol, H + 150));
    s.Press(Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(s.Current(), QPoint(CityCol, H + 170));
    QCOMPARE(s.Status(), QStringLiteral("Поиск продолжен с конца таблицы"));
    s.Press(Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(s.Current(), QPoint(CityCol, H + 150));
    // From the last row back up: the view scrolls up to the match.
    s.Grid().SetCurrentCell(s.Grid().RowCount() - 1, 1);
    QVERIFY(s.Grid().TopRow() > H + 170);
    s.Press(Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(s.Current(), QPoint(CityCol, H + 170));
    QCOMPARE(s.Status(), QString());
}

void Find::matchesInOneRowAndCase_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fromRow");
    QTest::addColumn<int>("fromCol");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QPoint>("found");
    QTest::newRow("Ё finds ё, first cell of the row") << QStringLiteral("ЁЛК") << H << 1 << true << QPoint(NameCol, H + 200);
    QTest::newRow("the next cell of the same row") << QStringLiteral("ёлк") << H + 200 << NameCol << true << QPoint(CityCol, H + 200);
    QTest::newRow("the previous cell of the same row") << QStringLiteral("ёлк") << H + 200 << CityCol << false
                                                         << QPoint(NameCol, H + 200);
    QTest::newRow("backward from below: the row's last cell") << QStringLiteral("ЁлК") << H + 250 << 1 << false
                                                               << QPoint(CityCol, H + 200);
    QTest::newRow("е is not ё") << QStringLiteral("елк") << H << 1 << true << QPoint(1, H);
    QTest::newRow("the trailer's hexadecimal, case aside") << QStringLiteral("0a0A") << H + 10 << CityCol << true
                                                       << QPoint(4, H + 10);
    QTest::newRow("a stored number") << QStringLiteral("5299") << H << 1 << true << QPoint(1, H + 299);
    // The heading rows and the record numbers are not searched.
    QTest::newRow("a heading is not a match") << QStringLiteral("varchar") << H << 1 << true << QPoint(1, H);
    QTest::newRow("a record number is not a match") << QStringLiteral("300") << H << 1 << true << QPoint(1, H);
}

void Find::matchesInOneRowAndCase() {
    QFETCH(QString, text);
    QFETCH(int, fromRow);
    QFETCH(int, fromCol);
    QFETCH(bool, forward);
    QFETCH(QPoint, found);
    FindShown s;
    s.Grid().SetCurrentCell(fromRow, fromCol);
    s.Type(text);
    s.Press(Qt::Key_F3, forward ? Qt::NoModifier : Qt::ShiftModifier);
    QCOMPARE(s.Current(), found);
    if (found == QPoint(fromCol, fromRow)) QVERIFY(s.Status().startsWith(QStringLiteral("Не найдено")));
}

void Find::notFoundIsSaid() {
    FindShown s;
    s.Grid().SetCurrentCell(H + 20, CityCol);
    s.Type(QStringLiteral("Владивосток"));
    s.Press(Qt::Key_F3);
    QCOMPARE(s.Current(), QPoint(CityCol, H + 20));
    QCOMPARE(s.Status(), QStringLiteral("Не найдено: «Владивосток»"));
    QVERIFY(s.Bar().lblStatus->isVisible());
    QVERIFY(s.Bar().lblStatus->width() > 0);
    // A text the code page lacks is not found either.
    s.Retype(QStringLiteral("Αθήνα"));
    s.Press(Qt::Key_F3);
    QCOMPARE(s.Status(), QStringLiteral("Не найдено: «Αθήνα»"));
    // The only match, current already: found again.
    s.Grid().SetCurrentCell(H + 7, NameCol);
    s.Retype(QStringLiteral("константин"));
    s.Press(Qt::Key_F3);
    QCOMPARE(s.Current(), QPoint(NameCol, H + 7));
    QCOMPARE(s.Status(), QStringLiteral("Других совпадений нет"));
}

void Find::editedCellIsFoundByItsNewText() {
    FindShown s;
    s.Grid().Model().SetCellText(H + 5, NameCol, QStringLiteral("Уникальный"));
    s.Grid().Model().SetCellText(H + 250, CityCol, QStringLiteral("Новая Москва"));
    s.Type(QStringLiteral("УНИКАЛЬН"));
    s.Press(Qt::Key_F3);
    QCOMPARE(s.Current(), QPoint(NameCol, H + 5));
    // Its stored text is gone from the search.
    s.Grid().SetCurrentCell(H, 1);
    s.Retype(QStringLiteral("особый"));
    s.Press(Qt::Key_F3);
    QCOMPARE(s.Current(), QPoint(1, H));
    QVERIFY(s.Status().startsWith(QStringLiteral("Не найдено")));
    // An edited cell among stored matches, in order.
    s.Retype(QStringLiteral("москва"));
    s.Grid().SetCurrentCell(H + 171, 1);
    s.Press(Qt::Key_F3);
    QCOMPARE(s.Current(), QPoint(CityCol, H + 250));
    s.Press(Qt::Key_F3);
    QCOMPARE(s.Current(), QPoint(CityCol, H + 150));
    // An edit that takes the match away.
    s.Grid().Model().SetCellText(H + 170, CityCol, QStringLiteral("Тула"));
    s.Press(Qt::Key_F3);
    QCOMPARE(s.Current(), QPoint(CityCol, H + 250));
}

void Find::enterAndTheButtonFindNext() {
    FindShown s;
    s.Type(QStringLiteral("москва"));
    s.Press(Qt::Key_Return);
    QCOMPARE(s.Current(), QPoint(CityCol, H + 150));
    QSignalSpy ended(&s.Bar(), &TFindBar::SearchEnded);
    s.Bar().btnNext->click();
    QVERIFY(ended.count() > 0 || ended.wait(LongWait));
    QCOMPARE(s.Current(), QPoint(CityCol, H + 170));
    // The focus stays in the text, ready for the next Enter.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.Bar().edtFind));
}

void Find::tooltipForACutTextOnly() {
    FindShown s;
    TStringGrid& grid = s.Grid();
    const QString longName = QStringLiteral("Константинопольский");
    const QString shortName = QStringLiteral("Иванов");
    // The column as wide as the short name needs.
    grid.SetColWidth(NameCol, grid.Measure().Width(shortName) + 6);
    const auto hover = [&](int row) {
        const QRect cell = grid.CellRect(row, NameCol);
        QHelpEvent help(QEvent::ToolTip, cell.center(), grid.viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid.viewport(), &help);
    };
    QCOMPARE(s.w.Cell(H + 6, NameCol), shortName);
    hover(H + 6);
    QVERIFY(!QToolTip::isVisible());
    hover(H + 7);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), longName);
    // Back on a text that fits: the tooltip goes (Qt hides it after a delay
    // of its own; only a lower bound, so a slow machine cannot fail it).
    hover(H + 6);
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), LongWait);
    // Wide enough for the long name: no tooltip for it either.
    grid.SetColWidth(NameCol, grid.Measure().Width(longName) + 6);
    hover(H + 7);
    QVERIFY(!QToolTip::isVisible());
}

QELM_GUI_TEST(Find)
#include "test_find.moc"
