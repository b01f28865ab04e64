// An Excel export that needs several workbooks tells the user where they
// went: one information box with the first and last file, their number and
// their folder. An export into one workbook says nothing.
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "GuiTest.h"
#include "GuiTestMain.h"

using namespace guitest;

class SplitExport : public QObject {
    Q_OBJECT
private slots:
    void splitExportListsTheFiles();
    void singleWorkbookSaysNothing();
};

// 65534 records and the three header rows make 65537 grid rows: one more
// than a workbook holds.
void SplitExport::splitExportListsTheFiles() {
    DatabaseBuilder b;
    AddIntTable(b, "bigtable", 200, 65534);
    Opened opened(b);
    Window& w = opened.w;
    QVERIFY(w.ShowTable(QStringLiteral("bigtable")) != nullptr);
    QCOMPARE(w.form->gridFields->RowCount(), 65537);
    QDir out(opened.tmp.Path(QStringLiteral("out")));
    QVERIFY(out.mkpath(QStringLiteral(".")));
    w.save.answers.push_back(out.filePath(QStringLiteral("bigtable.xls")));
    w.form->btnExport->click();

    QVERIFY2(w.shown.errors.isEmpty(), qPrintable(w.shown.errors.join(u'\n')));
    QCOMPARE(out.entryList(QDir::Files, QDir::Name), QStringList({QStringLiteral("bigtable1.xls"), QStringLiteral("bigtable2.xls")}));
    QCOMPARE(w.shown.informations.size(), 1);
    const QString message = w.shown.informations[0];
    QString rest = message;
    for (const QString& part : {out.absolutePath(), QStringLiteral("bigtable1.xls"), QStringLiteral("bigtable2.xls")}) {
        QVERIFY2(rest.contains(part), qPrintable(part + QStringLiteral(" missing from: ") + message));
        rest.remove(part);
    }
    // The count, 2, as a number of its own beside the names.
    QVERIFY2(rest.contains(QRegularExpression(QStringLiteral("(^|\\D)2($|\\D)"))), qPrintable(message));
    // The file the user asked for does not exist; the message must not send
    // them looking for it.
    QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("bigtable.xls"))));
    QVERIFY(!message.contains(QStringLiteral("bigtable.xls")));
}

void SplitExport::singleWorkbookSaysNothing() {
    TaskShown shown(3);
    Window& w = shown.w;
    const QString path = shown.tmp.Path(QStringLiteral("task.xls"));
    w.save.answers.push_back(path);
    w.form->btnExport->click();
    QVERIFY(w.shown.errors.isEmpty());
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(w.shown.informations.isEmpty());
}

QELM_GUI_TEST(SplitExport)
#include "test_split_export.moc"
