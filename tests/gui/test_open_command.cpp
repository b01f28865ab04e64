// The open command: from the dialog to the filled tree, on generated files.
#include "GuiTest.h"
#include "GuiTestMain.h"

using namespace guitest;

// Each slot builds its own Window and temporary files, so no state carries from one slot to the
// next; QtTest runs the private slots in the order they are declared.
class OpenCommand : public QObject {
    Q_OBJECT
private slots:
    void dialogsStartInTheExecutablesFolder();
    void tablesLandInTheirGroupsSorted();
    void sameNamesShowAsTwoNodes();
    void fileWithoutCatalogStillExpandsTheRoot();
    void secondFileRefillsTheTreeAndResetsTheGrid();
    void failedOpenKeepsLabelTreeAndGrid();
    void cancelChangesNothing();
};

void OpenCommand::dialogsStartInTheExecutablesFolder() {
    Window w;
    w.form->btnOpenFile->click();  // no answer queued: the user cancels
    QCOMPARE(w.open.seen.size(), 1u);
    const QString folder = QCoreApplication::applicationDirPath();
    // initialDir is compared as a string, so a trailing slash would make an equal folder fail the
    // next check.
    QVERIFY(!folder.endsWith(u'/'));
    QCOMPARE(w.open.seen[0].initialDir, folder);
    QCOMPARE(w.open.seen[0].nameFilters,
             QStringList({QStringLiteral("qelm_data.00 (*qelm_data.00)"), QStringLiteral("Все файлы (*) (*)")}));
    QVERIFY(w.form->OpenDialog1->FileMustExist);
    // The save dialog gets the same start folder before any file is opened, and it asks before
    // overwriting.
    QCOMPARE(w.form->SaveDialog1->InitialDir, folder);
    QVERIFY(w.form->SaveDialog1->OverwritePrompt);
}

void OpenCommand::tablesLandInTheirGroupsSorted() {
    DatabaseBuilder b;
    b.listCatalogTables = false;
    // Catalog order is not alphabetical; "SYSX" is a user table, "sysx" is not.
    for (const char* name : {"zeta", "sysx", "SYSX", "alpha", "Beta", "sysa"}) AddIntTable(b, name, 200 + int(b.Tables().size()), 1);
    TempFile tmp;
    Window w;
    const QString path = Save(b, tmp);
    w.Open(path);
    QVERIFY(w.shown.errors.isEmpty());
    QCOMPARE(w.form->lblFileName->Caption(), path);
    // Unlike a default builder, which also lists sysfields and systables, this group holds only
    // the two added names, sorted.
    QCOMPARE(w.Children(QStringLiteral("System Tables")), (QStringList{"sysa", "sysx"}));
    // The locale's order: letters before case, unlike code point order.
    QCOMPARE(w.Children(QStringLiteral("User Tables")), (QStringList{"alpha", "Beta", "SYSX", "zeta"}));
    QTreeWidgetItem* root = w.form->tree->topLevelItem(0);
    QVERIFY(root->isExpanded());
    // The groups open with the file, so its tables are in sight at once.
    QVERIFY(w.Group(QStringLiteral("System Tables"))->isExpanded());
    QVERIFY(w.Group(QStringLiteral("User Tables"))->isExpanded());
}

// Tables are listed one node per table, not per name, so a repeated name is neither merged nor
// dropped.
void OpenCommand::sameNamesShowAsTwoNodes() {
    DatabaseBuilder b;
    AddIntTable(b, "task", 200, 1);
    AddIntTable(b, "task", 201, 2);
    Opened opened(b);
    Window& w = opened.w;
    QCOMPARE(w.Children(QStringLiteral("User Tables")), (QStringList{"task", "task"}));
    QCOMPARE(w.Children(QStringLiteral("System Tables")), (QStringList{"sysfields", "systables"}));
}

// A hundred bytes of 'x' hold no catalog; opening them is not an error, and it leaves both groups
// empty under an expanded root.
void OpenCommand::fileWithoutCatalogStillExpandsTheRoot() {
    TempFile tmp;
    const QString path = tmp.Path();
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100, 'x'));
    f.close();
    Window w;
    w.Open(path);
    QVERIFY(w.shown.errors.isEmpty());
    QCOMPARE(w.form->lblFileName->Caption(), path);
    QVERIFY(w.Children(QStringLiteral("System Tables")).isEmpty());
    QVERIFY(w.Children(QStringLiteral("User Tables")).isEmpty());
    QVERIFY(w.form->tree->topLevelItem(0)->isExpanded());
}

void OpenCommand::secondFileRefillsTheTreeAndResetsTheGrid() {
    DatabaseBuilder first, second;
    AddIntTable(first, "calendar", 200, 3);
    AddIntTable(second, "task", 300, 1);
    TempFile tmp;
    Window w;
    w.Open(Save(first, tmp, QStringLiteral("a_qelm_data.00")));
    w.ShowTable(QStringLiteral("calendar"));
    // Three data rows give 6 grid rows, and two give 5 in failedOpenKeepsLabelTreeAndGrid: the
    // count runs three above the table's rows.
    QCOMPARE(w.form->gridFields->RowCount(), 6);
    // The width is changed so that the later default-width check proves a reset rather than an
    // untouched column.
    w.form->gridFields->SetColWidth(1, 37);

    // Ctrl+O, as the user opens the second file.
    w.open.answers.push_back(Save(second, tmp, QStringLiteral("b_qelm_data.00")));
    w.form->activateWindow();
    // The shortcut reaches the form only once it is the active window, so the key press waits for
    // that.
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QTest::keyClick(w.form.get(), Qt::Key_O, Qt::ControlModifier);
    // The count includes the dialog behind the first w.Open, as it does in cancelChangesNothing.
    QCOMPARE(w.open.seen.size(), 2u);
    QVERIFY(w.shown.errors.isEmpty());
    QCOMPARE(w.Children(QStringLiteral("User Tables")), QStringList{"task"});
    // After the refill the selection sits on the group node, so no table of the new file is shown
    // yet.
    QTreeWidgetItem* selected = w.form->tree->Selected();
    QVERIFY(selected != nullptr);
    QCOMPARE(selected->text(0), QStringLiteral("User Tables"));
    // Nothing of the first file's table stays: the grid is as a fresh
    // window's, 2 empty columns of the default width and 4 empty rows.
    TStringGrid& grid = *w.form->gridFields;
    QCOMPARE(grid.ColCount(), 2);
    QCOMPARE(grid.RowCount(), 4);
    QCOMPARE(grid.FixedRows(), 0);
    QCOMPARE(grid.FixedCols(), 1);
    QCOMPARE(grid.ColWidth(1), grid.DefaultColWidth());
    for (int r = 0; r < 4; ++r) QCOMPARE(w.Row(r), (QStringList{QString(), QString()}));
    QVERIFY(grid.Model().ShownTable() == nullptr);

    // The grid's export with no table shown says so and writes nothing.
    w.save.answers.push_back(tmp.Path(QStringLiteral("User Tables.xls")));
    w.form->btnExport->click();
    QVERIFY(w.save.seen.empty());
    QCOMPARE(w.shown.informations.size(), 1);
    QVERIFY2(w.shown.informations[0].contains(QStringLiteral("выберите таблицу")), qPrintable(w.shown.informations[0]));
    QVERIFY(!QFile::exists(tmp.Path(QStringLiteral("User Tables.xls"))));
    QVERIFY(!QFile::exists(tmp.Path(QStringLiteral("User Tables.xls.xls"))));

    // A table of the new file exports under its own name.
    w.ShowTable(QStringLiteral("task"));
    w.form->btnExport->click();
    QCOMPARE(w.save.seen.size(), 1u);
    // The answer still queued from before is used here; the dialog was offered a name taken from
    // the shown table.
    QCOMPARE(w.save.seen[0].fileName, QStringLiteral("task.xls"));
}

void OpenCommand::failedOpenKeepsLabelTreeAndGrid() {
    DatabaseBuilder b;
    AddIntTable(b, "calendar", 200, 2);
    TempFile tmp;
    Window w;
    const QString good = Save(b, tmp);
    w.Open(good);
    w.ShowTable(QStringLiteral("calendar"));

    // The file is never created in the temporary folder, so this open must fail.
    const QString missing = tmp.Path(QStringLiteral("gone_qelm_data.00"));
    w.Open(missing);
    QCOMPARE(w.shown.errors.size(), 1);
    QVERIFY2(w.shown.errors[0].contains(missing), qPrintable(w.shown.errors[0]));
    QCOMPARE(w.form->lblFileName->Caption(), good);
    QCOMPARE(w.Children(QStringLiteral("User Tables")), QStringList{"calendar"});
    QCOMPARE(w.form->gridFields->RowCount(), 5);
    // One user table plus the two catalog tables give 3: the loaded database is still the good
    // one.
    QCOMPARE(w.form->Database().Tables.size(), 3u);
}

void OpenCommand::cancelChangesNothing() {
    DatabaseBuilder b;
    AddIntTable(b, "calendar", 200, 2);
    TempFile tmp;
    Window w;
    const QString path = Save(b, tmp);
    w.Open(path);
    // The page count is recorded so that any re-read or replaced database would show as a change.
    const std::size_t pages = w.form->Database().Pages.size();
    // With an empty path answered, label, tree and page count must all stay as they were, and no
    // error is shown.
    w.open.answers.push_back(QString());
    w.form->btnOpenFile->click();
    QCOMPARE(w.open.seen.size(), 2u);
    QCOMPARE(w.form->lblFileName->Caption(), path);
    QCOMPARE(w.Children(QStringLiteral("User Tables")), QStringList{"calendar"});
    QCOMPARE(w.form->Database().Pages.size(), pages);
    QVERIFY(w.shown.errors.isEmpty());
}

QELM_GUI_TEST(OpenCommand)
#include "test_open_command.moc"
