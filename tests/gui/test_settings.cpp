// What the window remembers between runs, read back by a second window made
// after the first one closed, both with one temporary configuration folder:
// size and place, the dialogs' folders, "Последние файлы".
#include <QDir>
#include <QMenu>

#include "AppSettings.h"
#include "GuiTest.h"
#include "GuiTestMain.h"
#include "StatusLine.h"

using namespace guitest;

namespace {

// The texts of "Последние файлы" as the popup menu fills it.
QStringList RecentItems(TfrmMain& form) {
    form.PopupMenu1Popup();
    QStringList items;
    for (QAction* a : form.mnRecentFiles->actions()) items << a->text();
    return items;
}

}  // namespace

class Settings : public QObject {
    Q_OBJECT
private slots:
    void aRestartReadsBackWhatTheWindowRemembered();
    void recentFilesKeepEightTheLastFirstAndDropTheGone();
    void aFreshFolderStartsWithTheDefaults();
};

void Settings::aRestartReadsBackWhatTheWindowRemembered() {
    QTemporaryDir config, data;
    QVERIFY(QDir(data.path()).mkdir(QStringLiteral("in")));
    QVERIFY(QDir(data.path()).mkdir(QStringLiteral("out")));
    const QString in = data.filePath(QStringLiteral("in")), out = data.filePath(QStringLiteral("out"));
    DatabaseBuilder b;
    AddIntTable(b, "task", 200, 3);
    const QString path = in + QStringLiteral("/qelm_data.00");
    b.Build().Save(FileSystemPath(path));
    const QRect place(QPoint(40, 30), QSize(820, 610));
    {
        Window w(config.path());
        w.form->setGeometry(place);
        w.Open(path);
        // Both dialogs start in the open database's folder.
        QCOMPARE(w.form->SaveDialog1->InitialDir, in);
        w.ShowTable(QStringLiteral("task"));
        w.save.answers.push_back(out + QStringLiteral("/task.xls"));
        w.form->btnExport->click();
        QVERIFY(QFile::exists(out + QStringLiteral("/task.xls")));
        QCOMPARE(w.form->SaveDialog1->InitialDir, out);
        QVERIFY(w.form->close());
    }
    Window again(config.path());
    QCOMPARE(again.form->size(), place.size());
    QCOMPARE(again.form->geometry().topLeft(), place.topLeft());
    QCOMPARE(again.form->OpenDialog1->InitialDir, in);
    QCOMPARE(again.form->SaveDialog1->InitialDir, out);
    QCOMPARE(RecentItems(*again.form), QStringList{QDir::toNativeSeparators(path)});
    // Choosing it opens it.
    again.form->mnRecentFiles->actions().front()->trigger();
    QCOMPARE(again.form->lblFileName->Caption(), path);
    QCOMPARE(again.Children(QStringLiteral("User Tables")), QStringList{"task"});
}

void Settings::recentFilesKeepEightTheLastFirstAndDropTheGone() {
    TempFile tmp;
    Window w;
    DatabaseBuilder b;
    AddIntTable(b, "task", 200, 1);
    QStringList paths;
    for (int i = 0; i < 10; ++i) paths << Save(b, tmp, QStringLiteral("%1_qelm_data.00").arg(i));
    for (const QString& p : paths) w.Open(p);
    w.Open(paths[4]);  // again: moves to the top, once
    QStringList expected{paths[4], paths[9], paths[8], paths[7], paths[6], paths[5], paths[3], paths[2]};
    for (QString& p : expected) p = QDir::toNativeSeparators(p);
    QCOMPARE(RecentItems(*w.form), expected);
    // A file that is gone is dropped, with a note in the status line.
    QVERIFY(QFile::remove(paths[8]));
    expected.removeAt(2);
    QCOMPARE(RecentItems(*w.form), expected);
    QVERIFY2(w.form->lblStatus->Message().contains(QDir::toNativeSeparators(paths[8])), qPrintable(w.form->lblStatus->Message()));
    QCOMPARE(AppSettings().RecentFiles().size(), 7);
    // Gone between the menu's opening and the choice: dropped the same way.
    QVERIFY(QFile::remove(paths[7]));
    QAction* item = w.form->mnRecentFiles->actions().at(2);
    QCOMPARE(item->text(), QDir::toNativeSeparators(paths[7]));
    item->trigger();
    QVERIFY(w.shown.errors.isEmpty());
    QVERIFY(w.form->lblStatus->Message().contains(QDir::toNativeSeparators(paths[7])));
    QCOMPARE(AppSettings().RecentFiles().size(), 6);
    QCOMPARE(w.form->lblFileName->Caption(), paths[4]);
}

void Settings::aFreshFolderStartsWithTheDefaults() {
    Window w;
    QCOMPARE(w.form->size(), QSize(692, 538));
    QVERIFY(RecentItems(*w.form).isEmpty());
    QVERIFY(!w.form->mnRecentFiles->isEnabled());
    QCOMPARE(w.form->mnRecentFiles->title(), QStringLiteral("Последние файлы"));
}

QELM_GUI_TEST(Settings)
#include "test_settings.moc"
