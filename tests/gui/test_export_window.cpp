// The window's exports: the whole database from the tree's menu (SQLite and
// xlsx), the grid to an xlsx workbook, and every export beside the window:
// progress, hourglass and input while it runs, Esc cancelling it with
// nothing left behind, the database never a target.
#include <sqlite3.h>

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>

#include "DamagedDatabases.h"
#include "DatabaseExport.h"
#include "GridExportSource.h"
#include "GridSnapshot.h"
#include "GuiTest.h"
#include "GuiTestMain.h"
#include "TableGrid.h"
#include "TableRowSource.h"

using namespace guitest;

namespace {

// Holds an export at the first report that `when` accepts until the window
// cancels it or the test lets it go.
struct HoldSeam {
    std::function<bool(std::uint64_t done, std::uint64_t total)> when = [](std::uint64_t, std::uint64_t) { return true; };
    std::atomic<int> reports{0};
    std::atomic<bool> taken{false};  // a report was accepted: the one held
    ThreadHold hold;

    PassThread::Seam Seam() {
        return [this](PassThread& pass, std::uint64_t done, std::uint64_t total) {
            ++reports;
            if (!when(done, total) || taken.exchange(true)) return;
            hold.Hold(pass.StopToken());
        };
    }
};

// Runs `during` on the window's thread once the export started next is
// held, then lets the export go on. The export's own event loop runs it:
// the command that starts the export returns only when the export ends.
void WhileHeld(HoldSeam& seam, std::function<void()> during) {
    QTimer::singleShot(0, [&seam, during = std::move(during)] {
        struct Release {
            HoldSeam& s;
            ~Release() { s.hold.Release(); }
        } release{seam};
        QVERIFY(seam.hold.WaitHeld());
        during();
    });
}

// Every file in `dir`, by name.
QStringList FilesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The rows of `sql` in an SQLite database, each value as text ("" for NULL).
QList<QStringList> SqlRows(const QString& path, const QString& sql) {
    QList<QStringList> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(FileSystemPath(path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {{QStringLiteral("<cannot open>")}};
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        rows << QStringList{QStringLiteral("<error> ") + QString::fromUtf8(sqlite3_errmsg(db))};
    } else {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            rows << row;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// A workbook as python3's openpyxl reads it: per worksheet its name and the
// cells that hold a value, as "ROW,COL TYPE VALUE".
struct XlsxBook {
    QStringList sheets;
    QList<QStringList> cells;  // per worksheet
    QString error;
};

XlsxBook ReadXlsx(const QString& path) {
    XlsxBook book;
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"PY(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
for sh in book.worksheets:
    print('sheet\t' + sh.title)
    for row in sh.iter_rows():
        for c in row:
            if c.value is not None:
                print('cell\t%d,%d %s %s' % (c.row, c.column, c.data_type, c.value))
)PY"), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        book.error = QString::fromUtf8(python.readAllStandardError());
        return book;
    }
    for (const QString& line : QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QString kind = line.section(u'\t', 0, 0), rest = line.section(u'\t', 1);
        if (kind == QStringLiteral("sheet")) {
            book.sheets << rest;
            book.cells << QStringList();
        } else if (!book.cells.isEmpty()) {
            book.cells.back() << rest;
        }
    }
    return book;
}

bool HaveOpenpyxl() {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    return python.waitForFinished(60000) && python.exitCode() == 0;
}

// The database of these tests: two user tables besides the catalog.
DatabaseBuilder TwoTables() {
    DatabaseBuilder b;
    AddIntTable(b, "task", 200, 3);
    AddIntTable(b, "calendar", 201, 2, 100);
    return b;
}

// The grid's cells as "ROW,COL s TEXT" for every cell that holds a text:
// how the xlsx export must read back.
QStringList GridCells(const Window& w) {
    QStringList cells;
    for (int r = 0; r < w.form->gridFields->RowCount(); ++r)
        for (int c = 0; c < w.form->gridFields->ColCount(); ++c)
            if (!w.Cell(r, c).isEmpty()) cells << QStringLiteral("%1,%2 s %3").arg(r + 1).arg(c + 1).arg(w.Cell(r, c));
    return cells;
}

}  // namespace

class ExportWindow : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void databaseExportIsOnWheneverAFileIsOpen();
    void databaseExportWritesSqlite();
    void databaseExportWritesXlsx();
    void realDialogFilterChoosesTheFormat();
    void databaseExportCountsTheWarnings();
    void gridXlsxHoldsWhatTheGridShows();
    void snapshotReadsLikeTheGrid();
    void windowAnswersWhileAnExportRuns();
    void aSortEndingKeepsTheExportsProgress();
    void escCancelsEveryExport_data();
    void escCancelsEveryExport();
    void theDatabaseIsNeverATarget();
};

void ExportWindow::cleanup() {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

void ExportWindow::databaseExportIsOnWheneverAFileIsOpen() {
    Window w;
    w.form->PopupMenu1Popup();
    QVERIFY(!w.form->mnDatabaseExport->isEnabled());
    QCOMPARE(w.form->mnDatabaseExport->text(), QStringLiteral("Экспорт всей базы..."));
    TempFile tmp;
    w.Open(Save(TwoTables(), tmp));
    // No node selected, the root, a group, a table: always on.
    w.form->tree->setCurrentItem(nullptr);
    w.form->tree->clearSelection();
    w.form->PopupMenu1Popup();
    QVERIFY(w.form->mnDatabaseExport->isEnabled());
    for (QTreeWidgetItem* node : {w.form->tree->topLevelItem(0), w.Group(QStringLiteral("System Tables")),
                                  w.Node(QStringLiteral("User Tables"), QStringLiteral("task"))}) {
        w.form->tree->setCurrentItem(node);
        w.form->PopupMenu1Popup();
        QVERIFY(w.form->mnDatabaseExport->isEnabled());
    }
    // The menu holds it beside the raw export, once.
    const QList<QAction*> actions = w.form->PopupMenu1->actions();
    QCOMPARE(actions.count(w.form->mnDatabaseExport), 1);
    QCOMPARE(actions.indexOf(w.form->mnDatabaseExport), actions.indexOf(w.form->mnRawExport) + 1);
}

void ExportWindow::databaseExportWritesSqlite() {
    Opened opened(TwoTables());
    Window& w = opened.w;
    const QString out = opened.tmp.Path(QStringLiteral("whole.sqlite"));
    w.save.answers.push_back(out);
    w.form->mnDatabaseExport->trigger();
    QVERIFY2(w.shown.errors.isEmpty(), qPrintable(w.shown.errors.join(u'\n')));
    // The dialog offered both formats and the file's own name.
    QCOMPARE(w.save.seen.size(), std::size_t(1));
    QCOMPARE(w.save.seen[0].filter,
             QStringLiteral("База данных SQLite (*.sqlite)|*.sqlite|Книга Excel (*.xlsx)|*.xlsx"));
    QCOMPARE(w.save.seen[0].fileName, QStringLiteral("qelm_data.sqlite"));

    // Every table of the file, each with its records.
    const qelm::Database& db = w.form->Database();
    QVERIFY(db.Tables.size() >= 4);
    for (const qelm::Table& t : db.Tables) {
        const QString name = FromAnsi(t.Name());
        const std::uint64_t records = qelm::TableRowSource(db, t).RecordCount();
        QCOMPARE(SqlRows(out, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(name)),
                 QList<QStringList>{{QString::number(records)}});
        QCOMPARE(SqlRows(out, QStringLiteral("SELECT records FROM qelm_tables WHERE name = '%1'").arg(name)),
                 QList<QStringList>{{QString::number(records)}});
    }
    QCOMPARE(SqlRows(out, QStringLiteral("SELECT Id FROM calendar ORDER BY record")),
             (QList<QStringList>{{"100"}, {"101"}}));
    QCOMPARE(SqlRows(out, QStringLiteral("SELECT Id FROM task ORDER BY record")), (QList<QStringList>{{"1"}, {"2"}, {"3"}}));

    // One box: the file, the tables and records, no warnings.
    QCOMPARE(w.shown.informations.size(), 1);
    const QString message = w.shown.informations[0];
    QVERIFY2(message.contains(QDir::toNativeSeparators(QFileInfo(out).absoluteFilePath())), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Таблиц: %1").arg(db.Tables.size())), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Предупреждений нет")), qPrintable(message));
    QCOMPARE(FilesIn(opened.tmp.dir.path()), QStringList({QStringLiteral("qelm_data.00"), QStringLiteral("whole.sqlite"),
                                                           QStringLiteral("whole.sqlite.manifest.json")}));
    // Its manifest and provenance: the window, the file as opened and the
    // SHA-256 of its bytes.
    QFile source(opened.tmp.Path());
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QString sha256 = QString::fromLatin1(QCryptographicHash::hash(source.readAll(), QCryptographicHash::Sha256).toHex());
    QCOMPARE(SqlRows(out, QStringLiteral("SELECT value FROM qelm_provenance WHERE key = 'tool'")),
             QList<QStringList>{{QStringLiteral("qelmview")}});
    QCOMPARE(SqlRows(out, QStringLiteral("SELECT path, sha256 FROM qelm_sources")),
             (QList<QStringList>{{opened.tmp.Path(), sha256}}));
    QFile manifest(out + QStringLiteral(".manifest.json"));
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    const QByteArray manifestText = manifest.readAll();
    QVERIFY2(manifestText.contains(sha256.toLatin1()), manifestText.constData());
    QVERIFY2(manifestText.contains("\"name\": \"whole.sqlite\""), manifestText.constData());
    QVERIFY(!w.form->prgDisplay->isVisible());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void ExportWindow::databaseExportWritesXlsx() {
    if (!HaveOpenpyxl()) QSKIP("python3-openpyxl is not installed");
    Opened opened(TwoTables());
    Window& w = opened.w;
    const QString out = opened.tmp.Path(QStringLiteral("whole.xlsx"));
    w.save.answers.push_back(out);
    w.form->mnDatabaseExport->trigger();
    QVERIFY2(w.shown.errors.isEmpty(), qPrintable(w.shown.errors.join(u'\n')));
    const XlsxBook book = ReadXlsx(out);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    const qelm::Database& db = w.form->Database();
    QCOMPARE(book.sheets.size(), static_cast<qsizetype>(db.Tables.size()));
    const qsizetype task = book.sheets.indexOf(QStringLiteral("task"));
    QVERIFY(task >= 0);
    // The header row, then the numbers as numbers.
    QVERIFY2(book.cells[task].contains(QStringLiteral("1,1 s Id")), qPrintable(book.cells[task].join(u'\n')));
    for (int r = 2; r <= 4; ++r)
        QVERIFY2(book.cells[task].contains(QStringLiteral("%1,1 n %2").arg(r).arg(r - 1)), qPrintable(book.cells[task].join(u'\n')));
    QCOMPARE(w.shown.informations.size(), 1);
    QVERIFY2(w.shown.informations[0].contains(QDir::toNativeSeparators(QFileInfo(out).absoluteFilePath())),
             qPrintable(w.shown.informations[0]));
}

// On the real dialog: picking the workbook's filter turns the proposed
// name's extension into .xlsx, and the filter picked decides the format.
void ExportWindow::realDialogFilterChoosesTheFormat() {
    Opened opened(TwoTables());
    Window& w = opened.w;
    w.form->SaveDialog1->SetRunner(std::make_unique<QtFileDialogRunner>(w.form.get()));
    w.form->SaveDialog1->InitialDir = opened.tmp.dir.path();
    QString before, after;
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || seen) return;
        seen = true;
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (types == nullptr || name == nullptr) {
            dialog->reject();
            return;
        }
        before = name->text();
        QTest::keyClick(types, Qt::Key_Down);
        after = name->text();
        static_cast<QDialog*>(dialog)->accept();  // as the Save button does
    });
    poll.start();
    w.form->mnDatabaseExport->trigger();
    poll.stop();
    QVERIFY(seen);
    QCOMPARE(before, QStringLiteral("qelm_data.sqlite"));
    QCOMPARE(after, QStringLiteral("qelm_data.xlsx"));
    QVERIFY2(w.shown.errors.isEmpty(), qPrintable(w.shown.errors.join(u'\n')));
    QCOMPARE(w.form->SaveDialog1->FilterIndex, 2);
    const QByteArray written = ReadFile(opened.tmp.Path(QStringLiteral("qelm_data.xlsx")));
    QVERIFY2(written.startsWith("PK"), written.left(16).constData());  // a zip container, not an SQLite database
}

// A damaged file exports whole; the box counts what was reported, by kind.
void ExportWindow::databaseExportCountsTheWarnings() {
    TempFile tmp;
    const QString path = tmp.Path();
    for (const qelm::testdb::DamagedCase& c : qelm::testdb::DamagedCases())
        if (c.what == "long texts, negative lengths, no records, no fields") c.image.Save(FileSystemPath(path));
    QVERIFY(QFileInfo::exists(path));
    Window w;
    w.Open(path);
    const QString out = tmp.Path(QStringLiteral("damaged.sqlite"));
    w.save.answers.push_back(out);
    w.form->mnDatabaseExport->trigger();
    QVERIFY2(w.shown.errors.isEmpty(), qPrintable(w.shown.errors.join(u'\n')));
    QCOMPARE(w.shown.informations.size(), 1);
    const QStringList lines = w.shown.informations[0].split(u'\n');

    // The same export made directly: its warnings, summed over the tables.
    qelm::ExportOptions options;
    const qelm::ExportSummary direct = qelm::ExportDatabase(w.form->Database(), FileSystemPath(tmp.Path(QStringLiteral("direct.sqlite"))), options);
    std::map<std::string, std::uint64_t> counts;
    for (const qelm::TableReport& t : direct.Tables)
        for (const auto& [kind, count] : t.WarningCounts) counts[kind] += count;
    QVERIFY(counts.size() >= 2);
    QVERIFY(counts.count("long text not found") == 1);
    QVERIFY2(lines.contains(QStringLiteral("  длинный текст не найден: %1").arg(counts["long text not found"])),
             qPrintable(lines.join(u'\n')));
    QVERIFY2(lines.contains(QStringLiteral("Предупреждения:")), qPrintable(lines.join(u'\n')));
    // A line per kind, each with its count.
    QStringList countLines;
    for (const QString& line : lines)
        if (line.startsWith(QStringLiteral("  "))) countLines << line.section(QStringLiteral(": "), -1);
    // The file's own findings come first, then the export's warnings.
    QStringList expected;
    for (const QString& finding : w.form->Health().Findings()) {
        QVERIFY2(lines.contains(QStringLiteral("  ") + finding), qPrintable(lines.join(u'\n')));
        expected << finding.section(QStringLiteral(": "), -1);
    }
    for (const auto& [kind, count] : counts) expected << QString::number(count);
    countLines.sort();
    expected.sort();
    QCOMPARE(countLines, expected);
    QVERIFY(!w.shown.informations[0].contains(QStringLiteral("Предупреждений нет")));
    QVERIFY2(lines[1].contains(QStringLiteral("записей: %1").arg(direct.Records())), qPrintable(lines[1]));
}

void ExportWindow::gridXlsxHoldsWhatTheGridShows() {
    if (!HaveOpenpyxl()) QSKIP("python3-openpyxl is not installed");
    TaskShown shown(3);
    Window& w = shown.w;
    w.form->gridFields->Model().SetCellText(4, 1, QStringLiteral("правка"));
    w.form->gridFields->Model().SetCellText(0, 2, QStringLiteral("007"));
    const QString out = shown.tmp.Path(QStringLiteral("grid.xlsx"));
    w.save.answers.push_back(out);
    w.form->btnExport->click();
    QVERIFY2(w.shown.errors.isEmpty(), qPrintable(w.shown.errors.join(u'\n')));
    QCOMPARE(w.save.seen.back().filter,
             QStringLiteral("Книга Microsoft Office Excel (*.xls)|*.xls|Книга Excel (*.xlsx)|*.xlsx"));
    QCOMPARE(w.save.seen.back().fileName, QStringLiteral("task.xls"));
    const XlsxBook book = ReadXlsx(out);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheets, QStringList{QStringLiteral("task")});
    // Header rows, records and edits, every one a text cell.
    const QStringList expected = GridCells(w);
    QVERIFY(expected.contains(QStringLiteral("5,2 s правка")));
    QVERIFY(expected.contains(QStringLiteral("1,3 s 007")));
    QVERIFY(expected.contains(QStringLiteral("1,2 s Id")));
    QCOMPARE(book.cells[0], expected);
    QVERIFY(w.shown.informations.isEmpty());
    QVERIFY(!QFileInfo::exists(shown.tmp.Path(QStringLiteral("grid.xls"))));
}

// The export's snapshot reads, cell for cell, what the grid shows when it is
// taken, edits included; later edits do not reach it.
void ExportWindow::snapshotReadsLikeTheGrid() {
    TaskShown shown(300);
    Window& w = shown.w;
    TStringGridModel& model = w.form->gridFields->Model();
    model.SetCellText(1, 0, QStringLiteral("тип"));
    model.SetCellText(200, 1, QStringLiteral("двести"));
    model.SetCellText(302, 2, QString());
    const GridSnapshot snapshot(model);
    const GridExportSource grid(model);
    QCOMPARE(snapshot.RowCount(), grid.RowCount());
    QCOMPARE(snapshot.ColCount(), grid.ColCount());
    // Read from the end backwards: the snapshot's own row cache is not the grid's.
    for (std::size_t r = grid.RowCount(); r-- > 0;)
        for (std::size_t c = 0; c < grid.ColCount(); ++c) QCOMPARE(snapshot.Cell(r, c), grid.Cell(r, c));
    QCOMPARE(FromAnsi(snapshot.Cell(200, 1)), QStringLiteral("двести"));
    QCOMPARE(snapshot.Cell(302, 2), std::string());
    model.SetCellText(5, 1, QStringLiteral("later"));
    QCOMPARE(snapshot.Cell(5, 1), std::string("3"));

    // Sorted, the snapshot follows the shown order, edits with their records.
    TStringGrid& gridView = *w.form->gridFields;
    gridView.SortByColumn(1);
    gridView.SortByColumn(1);
    QTRY_VERIFY_WITH_TIMEOUT(!gridView.Sorting(), LongWait);
    QVERIFY(model.SortDescending());
    const GridSnapshot sorted(model);
    bool moved = false;
    for (std::size_t r = grid.RowCount(); r-- > 0;) {
        moved = moved || model.SourceRow(r) != r;
        for (std::size_t c = 0; c < grid.ColCount(); ++c) QCOMPARE(sorted.Cell(r, c), grid.Cell(r, c));
    }
    QVERIFY(moved);
    QCOMPARE(FromAnsi(sorted.Cell(model.ShownRow(200), 1)), QStringLiteral("двести"));
}

namespace {

// The whole-database export started next goes to "whole.sqlite" (returned)
// and is held once every table is written, before the file goes into place.
QString HoldWholeExportAtItsEnd(TaskShown& shown, HoldSeam& seam) {
    seam.when = [](std::uint64_t done, std::uint64_t total) { return total > 0 && done == total; };
    shown.w.form->SetExportSeam(seam.Seam());
    const QString out = shown.tmp.Path(QStringLiteral("whole.sqlite"));
    shown.w.save.answers.push_back(out);
    return out;
}

}  // namespace

void ExportWindow::windowAnswersWhileAnExportRuns() {
    TaskShown shown(3);
    Window& w = shown.w;
    HoldSeam seam;
    const QString out = HoldWholeExportAtItsEnd(shown, seam);
    TStringGrid& grid = *w.form->gridFields;
    QCOMPARE(grid.Row(), 3);
    bool checked = false;
    WhileHeld(seam, [&] {
        QVERIFY(w.form->Exporting());
        QVERIFY(w.form->prgDisplay->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return w.form->prgDisplay->value() == 1000; }, LongWait));
        QVERIFY(QGuiApplication::overrideCursor() != nullptr);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // The grid answers the keyboard; the commands that would start other
        // work wait; nothing is in place yet.
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(grid.Row(), 4);
        QVERIFY(!w.form->tree->isEnabled());
        QVERIFY(!w.form->btnExport->isEnabled());
        QVERIFY(!w.form->btnOpenFile->isEnabled());
        QVERIFY(!QFileInfo::exists(out));
        checked = true;
    });
    w.form->mnDatabaseExport->trigger();
    QVERIFY(checked);
    QVERIFY2(w.shown.errors.isEmpty(), qPrintable(w.shown.errors.join(u'\n')));
    QVERIFY(QFileInfo::exists(out));
    QCOMPARE(w.shown.informations.size(), 1);
    QVERIFY(!w.form->Exporting());
    QVERIFY(!w.form->prgDisplay->isVisible());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(w.form->tree->isEnabled());
    QVERIFY(w.form->btnExport->isEnabled());
    QVERIFY(w.form->btnOpenFile->isEnabled());
}

// A sort that starts and ends while an export runs shares the progress bar:
// its end leaves the export's progress showing.
void ExportWindow::aSortEndingKeepsTheExportsProgress() {
    TaskShown shown(3);
    Window& w = shown.w;
    HoldSeam seam;
    const QString out = HoldWholeExportAtItsEnd(shown, seam);
    TStringGrid& grid = *w.form->gridFields;
    bool checked = false;
    WhileHeld(seam, [&] {
        QVERIFY(QTest::qWaitFor([&] { return w.form->prgDisplay->value() == 1000; }, LongWait));
        grid.SortByColumn(1);
        QVERIFY(grid.WaitSorted(std::chrono::milliseconds(LongWait)));
        QCOMPARE(grid.Model().SortColumn(), 1);
        QVERIFY(w.form->Exporting());
        QVERIFY(w.form->prgDisplay->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return w.form->prgDisplay->value() == 1000; }, LongWait));
        checked = true;
    });
    w.form->mnDatabaseExport->trigger();
    QVERIFY(checked);
    QVERIFY(QFileInfo::exists(out));
    QVERIFY(!w.form->prgDisplay->isVisible());
}

void ExportWindow::escCancelsEveryExport_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("atTheEnd");  // held once everything is written, else at the first report
    QTest::newRow("database sqlite") << "database" << "out.sqlite" << true;
    QTest::newRow("database xlsx") << "database" << "out.xlsx" << true;
    QTest::newRow("grid xls") << "grid" << "out.xls" << false;
    QTest::newRow("grid xlsx") << "grid" << "out.xlsx" << false;
    QTest::newRow("raw") << "raw" << "out.tbl" << false;
}

// Cancelled at the report chosen: the target keeps what it held, no other
// file appears, and one box says the export was cancelled.
void ExportWindow::escCancelsEveryExport() {
    QFETCH(QString, command);
    QFETCH(QString, target);
    QFETCH(bool, atTheEnd);
    TaskShown shown(3000);  // the raw export's table spans pages
    Window& w = shown.w;
    QDir out(shown.tmp.Path(QStringLiteral("out")));
    QVERIFY(out.mkpath(QStringLiteral(".")));
    const QString path = out.filePath(target);
    WriteFile(path, "kept");
    HoldSeam seam;
    if (atTheEnd) seam.when = [](std::uint64_t done, std::uint64_t total) { return total > 0 && done == total; };
    w.form->SetExportSeam(seam.Seam());
    w.save.answers.push_back(path);
    bool pressed = false;
    WhileHeld(seam, [&] {
        QVERIFY(w.form->prgDisplay->isVisible());
        QTest::keyClick(w.form->gridFields, Qt::Key_Escape);
        pressed = true;
    });
    if (command == QStringLiteral("database")) {
        w.form->mnDatabaseExport->trigger();
    } else if (command == QStringLiteral("grid")) {
        w.form->btnExport->click();
    } else {
        w.form->tree->setCurrentItem(shown.task);
        w.form->PopupMenu1Popup();
        w.form->mnRawExport->trigger();
    }
    QVERIFY(pressed);
    QVERIFY2(w.shown.errors.isEmpty(), qPrintable(w.shown.errors.join(u'\n')));
    QCOMPARE(w.shown.informations.size(), 1);
    QVERIFY2(w.shown.informations[0].contains(QStringLiteral("отменён")), qPrintable(w.shown.informations[0]));
    QCOMPARE(FilesIn(out.path()), QStringList{target});
    QCOMPARE(ReadFile(path), QByteArray("kept"));
    QVERIFY(!w.form->Exporting());
    QVERIFY(!w.form->prgDisplay->isVisible());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(w.form->tree->isEnabled());

    // The same export again, not held: it writes the file.
    w.form->SetExportSeam({});
    w.shown.informations.clear();
    w.save.answers.push_back(path);
    if (command == QStringLiteral("database"))
        w.form->mnDatabaseExport->trigger();
    else if (command == QStringLiteral("grid"))
        w.form->btnExport->click();
    else
        w.form->mnRawExport->trigger();
    QVERIFY2(w.shown.errors.isEmpty(), qPrintable(w.shown.errors.join(u'\n')));
    QVERIFY2(ReadFile(path) != QByteArray("kept"), qPrintable(w.shown.informations.join(u'\n')));
    // The whole-database export has its manifest beside it.
    const QStringList expected = command == QStringLiteral("database")
                                     ? QStringList{target, target + QStringLiteral(".manifest.json")}
                                     : QStringList{target};
    QCOMPARE(FilesIn(out.path()), expected);
}

// Through any of its exports the open database is refused, and stays as it was.
void ExportWindow::theDatabaseIsNeverATarget() {
    TaskShown shown(3);
    Window& w = shown.w;
    const QString db = shown.tmp.Path();
    const QByteArray before = ReadFile(db);
    const auto tryExport = [&](const std::function<void()>& command) {
        w.shown.errors.clear();
        w.save.answers.push_back(db);
        command();
        QCOMPARE(w.shown.errors.size(), 1);
        QVERIFY(w.shown.informations.isEmpty());
        QCOMPARE(ReadFile(db), before);
        QCOMPARE(FilesIn(shown.tmp.dir.path()), QStringList{QStringLiteral("qelm_data.00")});
        QVERIFY(!w.form->Exporting());
    };
    tryExport([&] { w.form->mnDatabaseExport->trigger(); });
    // The grid's xlsx export, chosen through the dialog's filter.
    struct PickXlsx final : FileDialogRunner {
        DialogScript& script;
        explicit PickXlsx(DialogScript& s) : script(s) {}
        std::optional<QString> Run(const TFileDialog& d) override { return ScriptedRunner(script).Run(d); }
        int ChosenFilter() const override { return 2; }
    };
    w.form->SaveDialog1->SetRunner(std::make_unique<PickXlsx>(w.save));
    tryExport([&] { w.form->btnExport->click(); });
    QCOMPARE(w.form->SaveDialog1->FilterIndex, 2);
}

QELM_GUI_TEST(ExportWindow)
#include "test_export_window.moc"
