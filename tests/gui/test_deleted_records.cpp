// "Показывать удалённые записи" in the tree's popup menu: the shown table's
// recovered records after its live ones, "У1", "У2", ... in column 0, on a
// shaded background, with their place and confidence in column 0's tooltip;
// the header and live rows as without them; find, sort, copy and the grid
// exports' reading take them in; the status line counts them; the item's
// state is remembered. On the sample database, whose phone lines have a
// dropped page of three lines and a stale copy past their count.
#include <QImage>
#include <QMenu>

#include "FindBar.h"
#include "GridSnapshot.h"
#include "GuiTest.h"
#include "GuiTestMain.h"
#include "SampleDatabase.h"
#include "StatusLine.h"

using namespace guitest;

namespace {

constexpr int Live = 4, Recovered = 3, FirstRecovered = 3 + Live;

QString SaveSample(const TempFile& where) {
    const QString path = where.Path();
    qelm::testdb::SampleDatabase().Save(FileSystemPath(path));
    return path;
}

// Every cell of every row, row by row.
QStringList Rows(const Window& w) {
    QStringList rows;
    const TStringGrid& grid = *w.form->gridFields;
    for (int r = 0; r < grid.RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid.ColCount(); ++c) cells << w.Cell(r, c);
        rows << cells.join(u'\t');
    }
    return rows;
}

void SetShowDeleted(Window& w, bool on) {
    if (w.form->mnShowDeleted->isChecked() != on) w.form->mnShowDeleted->trigger();
    QCOMPARE(w.form->mnShowDeleted->isChecked(), on);
}

int ColumnNamed(const Window& w, const QString& name) {
    for (int c = 0; c < w.form->gridFields->ColCount(); ++c)
        if (w.Cell(0, c) == name) return c;
    return -1;
}

}  // namespace

class DeletedRecords : public QObject {
    Q_OBJECT
private slots:
    void theItemShowsRecoveredRowsAfterTheLiveOnesUnchanged();
    void findSortCopyAndTheExportsTakeThemIn();
    void theItemsStateIsRemembered();
    void theColumnsFitTheRowsShown();
};

void DeletedRecords::theItemShowsRecoveredRowsAfterTheLiveOnesUnchanged() {
    TempFile file;
    Window w;
    w.Open(SaveSample(file));
    QVERIFY(!w.form->mnShowDeleted->isChecked());
    QVERIFY(w.ShowTable(QStringLiteral("pbphoneline")));
    const QStringList before = Rows(w);
    QCOMPARE(before.size(), 3 + Live);
    QVERIFY(!w.form->lblStatus->TableLine().contains(QStringLiteral("удалённых")));

    SetShowDeleted(w, true);
    const QStringList after = Rows(w);
    QCOMPARE(after.size(), 3 + Live + Recovered);
    QCOMPARE(after.mid(0, before.size()), before);  // the header and live rows exactly as before
    const int number = ColumnNamed(w, QStringLiteral("number"));
    QVERIFY(number > 0);
    const QStringList labels = {w.Cell(FirstRecovered, 0), w.Cell(FirstRecovered + 1, 0), w.Cell(FirstRecovered + 2, 0)};
    QCOMPARE(labels, QStringList({QStringLiteral("У1"), QStringLiteral("У2"), QStringLiteral("У3")}));
    QCOMPARE(w.Cell(FirstRecovered, number), QStringLiteral("+7 903 700-80-90"));
    QCOMPARE(w.Cell(FirstRecovered + 2, number), QStringLiteral("8 800 100-00-00"));
    QVERIFY(w.form->lblStatus->TableLine().contains(QStringLiteral("удалённых: 3")));

    // Column 0's tooltip of a recovered row says where it lies and how far
    // it is trusted; a live row's number has none of that.
    const QString tip = w.form->RecoveredToolTip(FirstRecovered + 1, 0);
    for (const QString& part : {QStringLiteral("У2"), QStringLiteral("Смещение: 90202"), QStringLiteral("Страница: 11"),
                                QStringLiteral("dropped page"), QStringLiteral("medium"), QStringLiteral("every field decodes")})
        QVERIFY2(tip.contains(part), qPrintable(tip));
    QVERIFY(w.form->RecoveredToolTip(FirstRecovered - 1, 0).isEmpty());
    QVERIFY(w.form->RecoveredToolTip(FirstRecovered, number).isEmpty());

    // Shaded: a recovered row's cell away from the current one, and not a live row's.
    TStringGrid& grid = *w.form->gridFields;
    grid.SetCurrentCell(3, 1);
    QApplication::processEvents();
    const QImage shot = grid.viewport()->grab().toImage();
    const auto background = [&](int row) {
        const QRect cell = grid.CellRect(row, number);
        return shot.pixelColor(cell.right() - 2, cell.bottom() - 2);
    };
    QCOMPARE(background(FirstRecovered + 1), grid.RecoveredBackground());
    QCOMPARE(background(FirstRecovered - 1), grid.palette().color(QPalette::Base));
    QVERIFY(grid.RecoveredBackground() != grid.palette().color(QPalette::Base));

    // The same labels and values with the texts in Unicode.
    w.form->mnUnicodeText->trigger();
    QVERIFY(w.form->mnUnicodeText->isChecked());
    QCOMPARE(w.Cell(FirstRecovered + 1, 0), QStringLiteral("У2"));
    QCOMPARE(w.Cell(FirstRecovered + 1, number), QStringLiteral("+7 499 250-11-22"));
    w.form->mnUnicodeText->trigger();

    // Off again: the grid as before, the count gone from the status line.
    SetShowDeleted(w, false);
    QCOMPARE(Rows(w), before);
    QVERIFY(!w.form->lblStatus->TableLine().contains(QStringLiteral("удалённых")));
}

void DeletedRecords::findSortCopyAndTheExportsTakeThemIn() {
    TempFile file;
    Window w;
    w.Open(SaveSample(file));
    SetShowDeleted(w, true);
    QVERIFY(w.ShowTable(QStringLiteral("pbphoneline")));
    TStringGrid& grid = *w.form->gridFields;
    const int number = ColumnNamed(w, QStringLiteral("number"));

    // Find: a text only a recovered record holds.
    TFindBar& bar = *w.form->pnlFind;
    bar.Open();
    bar.edtFind->selectAll();
    bar.edtFind->insert(QStringLiteral("250-11"));
    QSignalSpy ended(&bar, &TFindBar::SearchEnded);
    bar.FindNext();
    QVERIFY(ended.count() > 0 || ended.wait(LongWait));
    QCOMPARE(grid.Row(), FirstRecovered + 1);
    QCOMPARE(grid.Col(), number);

    // Sort by the number, descending: the live rows among themselves, then
    // the recovered ones among themselves.
    grid.SortByColumn(number);
    QVERIFY(grid.WaitSorted(std::chrono::milliseconds(LongWait)));
    grid.SortByColumn(number);
    QVERIFY(grid.WaitSorted(std::chrono::milliseconds(LongWait)));
    QVERIFY(grid.Model().SortDescending());
    QStringList labels, numbers;
    for (int r = 3; r < grid.RowCount(); ++r) {
        labels << w.Cell(r, 0);
        numbers << w.Cell(r, number);
    }
    QCOMPARE(labels.mid(Live), QStringList({QStringLiteral("У3"), QStringLiteral("У1"), QStringLiteral("У2")}));
    for (const QString& l : labels.mid(0, Live)) QVERIFY2(!l.startsWith(u'У'), qPrintable(l));
    QCOMPARE(numbers.mid(Live), QStringList({QStringLiteral("8 800 100-00-00"), QStringLiteral("+7 903 700-80-90"),
                                             QStringLiteral("+7 499 250-11-22")}));

    // Copy: every row as shown, the recovered ones last.
    grid.SelectAll();
    const QStringList lines = grid.SelectionText().split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), Live + Recovered);
    QVERIFY2(lines.at(Live).contains(QStringLiteral("8 800 100-00-00")), qPrintable(lines.at(Live)));

    // The grid exports read the grid through a snapshot: the same rows, in the same order.
    const GridSnapshot snapshot(grid.Model());
    QCOMPARE(snapshot.RowCount(), static_cast<std::size_t>(3 + Live + Recovered));
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            QCOMPARE(FromAnsi(snapshot.Cell(static_cast<std::size_t>(r), static_cast<std::size_t>(c))), w.Cell(r, c));
}

void DeletedRecords::theItemsStateIsRemembered() {
    QTemporaryDir config;
    {
        Window w(config.path());
        QVERIFY(!w.form->mnShowDeleted->isChecked());
        SetShowDeleted(w, true);
        QVERIFY(w.form->close());
    }
    {
        Window again(config.path());
        QVERIFY(again.form->mnShowDeleted->isChecked());
        TempFile file;
        again.Open(SaveSample(file));
        QVERIFY(again.ShowTable(QStringLiteral("pbphoneline")));
        QCOMPARE(again.form->gridFields->RowCount(), 3 + Live + Recovered);
        SetShowDeleted(again, false);
    }
    Window third(config.path());
    QVERIFY(!third.form->mnShowDeleted->isChecked());
}

// The columns fit the rows shown: a recovered record's text, wider than every
// live one, widens its column while the recovered records show; hidden
// again, the column is as narrow as before.
void DeletedRecords::theColumnsFitTheRowsShown() {
    DatabaseBuilder b;
    auto& notes = b.AddTable("notes", 30, {{"Id", qelm::testdb::Int, 4}, {"Text", qelm::testdb::VarChar, 40}});
    for (const char* text : {"short", "brief", "a much longer text, deleted since"})
        b.AddRecord(notes, Record().Int(7).VarChar(text, 40).Raw(std::string(12, '\x0A')));
    qelm::testdb::FileImage image = b.Build();
    // The last record left as slack past the page's count of records.
    for (auto& page : image.Pages())
        if (page.bytes[28] == 30 && page.bytes[26] == 0xFF) page.PutU32(20, 2);
    TempFile file;
    image.Save(FileSystemPath(file.Path()));
    Window w;
    w.Open(file.Path());
    QVERIFY(!w.form->mnShowDeleted->isChecked());
    QVERIFY(w.ShowTable(QStringLiteral("notes")));
    TStringGrid& grid = *w.form->gridFields;
    const int text = ColumnNamed(w, QStringLiteral("Text"));
    QVERIFY(text > 0);
    const int live = grid.ColWidth(text);
    int widestLive = 0;
    for (const char* shown : {"Text", "varchar", "40", "short", "brief"})
        widestLive = std::max(widestLive, grid.Measure().Width(QString::fromLatin1(shown)));
    QCOMPARE(live, widestLive + 4);

    SetShowDeleted(w, true);
    w.WaitDisplayed();
    QCOMPARE(grid.RowCount(), 3 + 2 + 1);
    QCOMPARE(w.Cell(5, text), QStringLiteral("a much longer text, deleted since"));
    QCOMPARE(grid.ColWidth(text), grid.Measure().Width(QStringLiteral("a much longer text, deleted since")) + 4);

    SetShowDeleted(w, false);
    w.WaitDisplayed();
    QCOMPARE(grid.RowCount(), 3 + 2);
    QCOMPARE(grid.ColWidth(text), live);
}

QELM_GUI_TEST(DeletedRecords)
#include "test_deleted_records.moc"
