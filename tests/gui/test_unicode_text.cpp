// "Показывать текст в Юникоде" in the tree's popup menu: off, the grid shows
// texts as Windows-1251 shows them ('?' for what the code page lacks); on,
// the texts of the typed values, and find, sort, copy, the column widths and
// the grid's xlsx export follow what is shown. The item is remembered.
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>

#include "AnsiText.h"
#include "AppSettings.h"
#include "GuiTest.h"
#include "GuiTestMain.h"

using namespace guitest;

namespace {

constexpr int H = 3;  // heading rows
constexpr int TextCol = 2;

const QString Beyond = QStringLiteral("日本 Café № 5");

// "notes": Id, Text (nvarchar, as the format stores Unicode texts); one text
// the code page lacks, Cyrillic and Latin ones round it.
DatabaseBuilder Notes() {
    DatabaseBuilder b;
    auto& t = b.AddTable("notes", 200, {{"Id", qelm::testdb::Int, 4}, {"Text", qelm::testdb::NVarChar, 40}});
    const QString texts[] = {QStringLiteral("Иванов"), QStringLiteral("plain"), Beyond, QStringLiteral("Жук")};
    std::uint32_t id = 1;
    for (const QString& text : texts)
        b.AddRecord(t, Record().Int(id++).NVarChar(text.toStdU16String(), 40).Raw(std::string(12, '\x0A')));
    return b;
}

// The texts of column `col` of the records, as shown.
QStringList Column(const Window& w, int col) {
    QStringList texts;
    for (int r = H; r < w.form->gridFields->RowCount(); ++r) texts << w.Cell(r, col);
    return texts;
}

// The worksheet of an xlsx file, as its XML (the texts are inline strings).
QString SheetXml(const QString& path) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
    if (!unzip.waitForFinished(LongWait) || unzip.exitCode() != 0) return {};
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

}  // namespace

class UnicodeText : public QObject {
    Q_OBJECT
private slots:
    void offShowsTheCodePagesTextsOnShowsTheTypedOnes();
    void findSortCopyAndExportFollowWhatIsShown();
    void theItemIsRememberedThroughARestart();
};

void UnicodeText::offShowsTheCodePagesTextsOnShowsTheTypedOnes() {
    Opened opened(Notes());
    Window& w = opened.w;
    QVERIFY(w.form->mnUnicodeText->isCheckable());
    QVERIFY(!w.form->mnUnicodeText->isChecked());
    QVERIFY(w.form->PopupMenu1->actions().contains(w.form->mnUnicodeText));
    QCOMPARE(w.form->mnUnicodeText->text(), QStringLiteral("Показывать текст в Юникоде"));
    w.ShowTable(QStringLiteral("notes"));
    // Off: as today, what the code page lacks is '?'.
    const QStringList ansi{QStringLiteral("Иванов"), QStringLiteral("plain"), QStringLiteral("?? Caf? № 5"),
                           QStringLiteral("Жук")};
    QCOMPARE(Column(w, TextCol), ansi);
    const int ansiWidth = w.form->gridFields->ColWidth(TextCol);

    w.form->mnUnicodeText->trigger();
    w.WaitDisplayed();
    QVERIFY(w.form->mnUnicodeText->isChecked());
    QCOMPARE(w.form->gridFields->Model().TextMode(), qelm::TextMode::Unicode);
    const QStringList unicode{QStringLiteral("Иванов"), QStringLiteral("plain"), Beyond, QStringLiteral("Жук")};
    QCOMPARE(Column(w, TextCol), unicode);
    QCOMPARE(w.Cell(0, TextCol), QStringLiteral("Text"));
    QCOMPARE(w.Cell(H + 2, 1), QStringLiteral("3"));
    // The column is as wide as the text shown, measured in the font.
    const TStringGrid& grid = *w.form->gridFields;
    QVERIFY(grid.Measure().Width(Beyond) > grid.Measure().Width(ansi[2]));
    QVERIFY(ansiWidth < grid.Measure().Width(Beyond));
    QVERIFY(grid.ColWidth(TextCol) >= grid.Measure().Width(Beyond));

    // Off again: the grid as it was.
    w.form->mnUnicodeText->trigger();
    w.WaitDisplayed();
    QCOMPARE(Column(w, TextCol), ansi);
    QCOMPARE(w.form->gridFields->ColWidth(TextCol), ansiWidth);
}

void UnicodeText::findSortCopyAndExportFollowWhatIsShown() {
    Opened opened(Notes());
    Window& w = opened.w;
    w.form->mnUnicodeText->trigger();
    w.ShowTable(QStringLiteral("notes"));
    TStringGrid& grid = *w.form->gridFields;

    // Find, case aside: a Latin-1 letter and a CJK text, and a Cyrillic word.
    TFindBar& bar = *w.form->pnlFind;
    const auto find = [&](const QString& text) {
        bar.Open();
        bar.edtFind->setText(text);
        QSignalSpy ended(&bar, &TFindBar::SearchEnded);
        bar.FindNext();
        return ended.count() > 0 || ended.wait(LongWait);
    };
    grid.SetCurrentCell(H, 1);
    QVERIFY(find(QStringLiteral("CAFÉ")));
    QCOMPARE(QPoint(grid.Col(), grid.Row()), QPoint(TextCol, H + 2));
    grid.SetCurrentCell(H, 1);
    QVERIFY(find(QStringLiteral("日本")));
    QCOMPARE(QPoint(grid.Col(), grid.Row()), QPoint(TextCol, H + 2));
    grid.SetCurrentCell(H + 2, 1);
    QVERIFY(find(QStringLiteral("ЖУК")));
    QCOMPARE(QPoint(grid.Col(), grid.Row()), QPoint(TextCol, H + 3));
    bar.hide();

    // Copy: the text as shown.
    grid.SelectRange(H + 2, 1, H + 2, TextCol);
    grid.CopySelection();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("3\t") + Beyond);

    // Sort: what the code page lacks after what it has (the locale decides
    // between Latin and Cyrillic).
    grid.SortByColumn(TextCol);
    QVERIFY(grid.WaitSorted(std::chrono::milliseconds(LongWait)));
    const QStringList sorted = Column(w, TextCol);
    QCOMPARE(sorted.size(), 4);
    QCOMPARE(sorted.back(), Beyond);
    QVERIFY(sorted.indexOf(QStringLiteral("Жук")) < sorted.indexOf(QStringLiteral("Иванов")));

    // The grid's xlsx export holds the text itself.
    const QString out = opened.tmp.Path(QStringLiteral("notes.xlsx"));
    w.save.answers.push_back(out);
    w.form->btnExport->click();
    QVERIFY2(w.shown.errors.isEmpty(), qPrintable(w.shown.errors.join(u'\n')));
    const QString xml = SheetXml(out);
    // The sorted rows as shown, the text cell of the last one the text itself.
    QVERIFY2(xml.contains(QStringLiteral("<t>") + Beyond + QStringLiteral("</t>")), qPrintable(xml));
    QVERIFY(xml.indexOf(QStringLiteral("<t>Жук</t>")) < xml.indexOf(QStringLiteral("<t>Иванов</t>")));
    QVERIFY(xml.indexOf(QStringLiteral("<t>Иванов</t>")) < xml.indexOf(Beyond));
    QVERIFY(!xml.contains(QStringLiteral("Caf?")));
}

void UnicodeText::theItemIsRememberedThroughARestart() {
    QTemporaryDir config;
    TempFile tmp;
    const QString path = Save(Notes(), tmp);
    {
        Window w(config.path());
        QVERIFY(!w.form->mnUnicodeText->isChecked());
        w.form->mnUnicodeText->trigger();
        QVERIFY(AppSettings().UnicodeText());
        QVERIFY(w.form->close());
    }
    {
        Window again(config.path());
        QVERIFY(again.form->mnUnicodeText->isChecked());
        again.Open(path);
        again.ShowTable(QStringLiteral("notes"));
        QCOMPARE(again.Cell(H + 2, TextCol), Beyond);
        // Turned off, and remembered so.
        again.form->mnUnicodeText->trigger();
        again.WaitDisplayed();
        QCOMPARE(again.Cell(H + 2, TextCol), QStringLiteral("?? Caf? № 5"));
        QVERIFY(again.form->close());
    }
    Window third(config.path());
    QVERIFY(!third.form->mnUnicodeText->isChecked());
    QCOMPARE(third.form->gridFields->Model().TextMode(), qelm::TextMode::Ansi);
}

QELM_GUI_TEST(UnicodeText)
#include "test_unicode_text.moc"
