// The usual ways to open a file besides the button: dropping it on the
// window, Ctrl+O; the open dialog's filters; the folder the dialogs start in.
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "GuiTest.h"
#include "GuiTestMain.h"

using namespace guitest;

class OpeningFiles : public QObject {
    Q_OBJECT
private slots:
    void dropOpensTheFile_data();
    void dropOpensTheFile();
    void dropOfTextIsRefused();
    void ctrlORunsTheOpenCommand_data();
    void ctrlORunsTheOpenCommand();
    void openDialogOffersAllFiles();
    void startFolder_data();
    void startFolder();
};

namespace {

DatabaseBuilder TaskDatabase() {
    DatabaseBuilder b;
    AddIntTable(b, "task", 200, 2);
    return b;
}

QWidget* DropTarget(TfrmMain& form, const QString& where) {
    if (where == QLatin1String("tree")) return form.tree->viewport();
    if (where == QLatin1String("grid")) return form.gridFields->viewport();
    if (where == QLatin1String("label")) return form.lblFileName;
    return &form;
}

}  // namespace

void OpeningFiles::dropOpensTheFile_data() {
    QTest::addColumn<QString>("where");
    for (const char* where : {"window", "tree", "grid", "label"}) QTest::newRow(where) << QString::fromLatin1(where);
}

// The drag enters over a control and climbs to the window that takes drops;
// the drop then goes to the window, as Qt's drag manager sends it.
void OpeningFiles::dropOpensTheFile() {
    QFETCH(QString, where);
    TempFile tmp;
    const QString path = Save(TaskDatabase(), tmp, QStringLiteral("backup.00"));
    Window w;
    QWidget* target = DropTarget(*w.form, where);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(target->mapTo(w.form.get(), at)), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.form.get(), &drop);
    QVERIFY(drop.isAccepted());

    QVERIFY(w.open.seen.empty());  // no dialog
    QVERIFY(w.shown.errors.isEmpty());
    QCOMPARE(w.form->lblFileName->Caption(), path);
    QCOMPARE(w.Children(QStringLiteral("User Tables")), QStringList{QStringLiteral("task")});
}

void OpeningFiles::dropOfTextIsRefused() {
    Window w;
    QMimeData mime;
    mime.setText(QStringLiteral("/tmp/qelm_data.00"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.form.get(), &enter);
    QVERIFY(!enter.isAccepted());
    mime.setUrls({QUrl(QStringLiteral("https://example.org/qelm_data.00"))});
    QDragEnterEvent remote(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.form.get(), &remote);
    QVERIFY(!remote.isAccepted());
}

void OpeningFiles::ctrlORunsTheOpenCommand_data() {
    QTest::addColumn<QString>("focus");
    QTest::newRow("tree") << QStringLiteral("tree");
    QTest::newRow("grid") << QStringLiteral("grid");
    QTest::newRow("button") << QStringLiteral("button");
}

void OpeningFiles::ctrlORunsTheOpenCommand() {
    QFETCH(QString, focus);
    TempFile tmp;
    const QString path = Save(TaskDatabase(), tmp);
    Window w;
    w.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get(), LongWait));
    QWidget* focused = focus == QLatin1String("tree")   ? static_cast<QWidget*>(w.form->tree)
                       : focus == QLatin1String("grid") ? static_cast<QWidget*>(w.form->gridFields)
                                                        : static_cast<QWidget*>(w.form->btnClose);
    focused->setFocus();
    w.open.answers.push_back(path);
    QTest::keyClick(focused, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(w.open.seen.size(), 1u);
    QCOMPARE(w.form->lblFileName->Caption(), path);
    QCOMPARE(w.Children(QStringLiteral("User Tables")), QStringList{QStringLiteral("task")});
    QVERIFY(w.form->isVisible());  // the focused Close button was not pressed
}

// A renamed copy of a database can be chosen: after the dialog's own filter
// comes one for every file. Checked on the real dialog too, as it lists them.
void OpeningFiles::openDialogOffersAllFiles() {
    Window w;
    w.form->btnOpenFile->click();
    QCOMPARE(w.open.seen.size(), 1u);
    QCOMPARE(w.open.seen[0].nameFilters,
             QStringList({QStringLiteral("qelm_data.00 (*qelm_data.00)"), QStringLiteral("Все файлы (*) (*)")}));

    w.form->OpenDialog1->SetRunner(std::make_unique<QtFileDialogRunner>(w.form.get()));
    QStringList listed;
    QString folder;
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        seen = true;
        if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
            for (int i = 0; i < types->count(); ++i) listed << types->itemText(i);
        folder = dialog->directory().absolutePath();
        dialog->reject();
    });
    poll.start();
    w.form->btnOpenFile->click();
    poll.stop();
    QVERIFY(seen);
    QCOMPARE(listed, QStringList({QStringLiteral("qelm_data.00"), QStringLiteral("Все файлы (*)")}));
    QCOMPARE(folder, QDir(w.form->OpenDialog1->InitialDir).absolutePath());
}

void OpeningFiles::startFolder_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("kept");
    static QTemporaryDir writable;
    QTest::newRow("writable") << writable.path() << true;
    QTest::newRow("missing") << writable.filePath(QStringLiteral("no/such/folder")) << false;
    // Not writable even for root: an installed program's folder is like it.
    QTest::newRow("read-only") << QStringLiteral("/proc/1") << false;
}

// The executable's folder while the user may write there (a build or a
// portable copy); the home folder once it is installed where they may not.
void OpeningFiles::startFolder() {
    QFETCH(QString, folder);
    QFETCH(bool, kept);
    if (folder == QLatin1String("/proc/1") && QFileInfo(folder).isWritable()) QSKIP("/proc/1 is writable here");
    QCOMPARE(DialogStartFolder(folder), kept ? folder : QDir::homePath());
}

QELM_GUI_TEST(OpeningFiles)
#include "test_opening_files.moc"
