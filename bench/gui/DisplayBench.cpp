// Times, in one run, the window's display of a table (every row in the grid,
// every column sized to its widest text) against one decoding pass of the
// same table alone, round after round (beside them, on the bench's own
// thread, the grid's rows alone and with their widths measured); the first
// screen's time from the
// click; the memory the display adds to the process per record; and, with
// --copy, Ctrl+C of every cell against `qelmdump show --format tsv` of the
// same table; then moves in the shown table (Ctrl+End, PageDown, a jump to a
// row through the scroll bar), each from the key or the scroll bar to the end
// of the repaint, against decoding just the rows that come into view, side by
// side, the table's cache emptied before each move; with --export DIR, the
// grid's own exports (.xls and .xlsx, as "Экспорт таблицы в Excel..." writes
// them) into DIR, their time and the memory they add at their peak.
// Usage: qelm_gui_bench [--rounds N] [--moves N] [--copy QELMDUMP] [--export DIR] [RECORDS | FILE TABLE]
//   RECORDS: a table "contacts" of that many records is made first
//   (default 1,000,000); FILE TABLE: an existing file, e.g. one made by
//   `qelmgen large FILE 1024` (table bigtable). Runs on the offscreen
//   platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "AnsiQt.h"
#include "ColumnWidths.h"
#include "DamagedDatabases.h"
#include "Main.h"
#include "RecordDecoder.h"
#include "TableGrid.h"
#include "TestDatabase.h"

namespace {

using qelm::testdb::DatabaseBuilder;
using qelm::testdb::Record;

double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A contact-like table: numbers, fixed texts and short varchar texts.
void BuildTable(DatabaseBuilder& b, long records) {
    auto& t = b.AddTable("contacts", 200,
                         {{"Id", qelm::testdb::Int, 4},
                          {"Kind", qelm::testdb::Byte, 1},
                          {"Name", qelm::testdb::Char, 16},
                          {"Phone", qelm::testdb::VarChar, 15},
                          {"Flags", qelm::testdb::Word, 2}});
    for (long i = 0; i < records; ++i) {
        const std::string n = std::to_string(i);
        b.AddRecord(t, Record()
                           .Int(static_cast<std::uint32_t>(i))
                           .Byte(static_cast<std::uint32_t>(i % 7))
                           .Char("Name " + n, 16)
                           .VarChar("+7 495 " + n, 15)
                           .Word(static_cast<std::uint16_t>(i * 3))
                           .Raw(std::string(12, '\x5A')));
    }
}

// Processor time of the whole process (every thread), in seconds: on a
// shared machine it shows the work apart from the waiting for a processor.
double ProcessorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Resident and peak resident memory of the process, in bytes; the peak
// starts again from here.
long long StatusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key)) * 1024;
    return -1;
}
// Messages go to the standard error, never into a box that waits.
class StderrBoxes final : public MessageBoxes {
public:
    void Error(const QString& message) override { std::fprintf(stderr, "error: %s\n", qPrintable(message)); }
    void Information(const QString& message) override { std::fprintf(stderr, "%s\n", qPrintable(message)); }
};

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
void Report(const char* what, const std::vector<double>& v, double base = 0) {
    std::printf("%-28s median %.3f s  (min %.3f, max %.3f)", what, Median(v), *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
    if (base > 0) std::printf("  %.2f x decode", Median(v) / base);
    std::printf("\n");
}

// Each round's ratio of `v` to `base`, side by side, with their spread.
void ReportRatio(const char* what, const std::vector<double>& v, const std::vector<double>& base) {
    std::vector<double> r;
    for (std::size_t i = 0; i < std::min(v.size(), base.size()); ++i) r.push_back(v[i] / base[i]);
    if (r.empty()) return;
    std::printf("%-28s median %.2f x  (min %.2f, max %.2f) per round\n", what, Median(r), *std::min_element(r.begin(), r.end()),
                *std::max_element(r.begin(), r.end()));
}

// A move in the grid timed against decoding the rows it brings into view.
struct MoveTimes {
    std::vector<double> move, rowsInView, difference;
};

void ReportMove(const char* what, const MoveTimes& t) {
    if (t.move.empty()) return;  // --moves 0
    std::printf("%-28s move median %.2f ms (min %.2f, max %.2f); rows in view decoded median %.2f ms (min %.2f, max %.2f);"
                " difference median %.2f ms (max %.2f)\n",
                what, Median(t.move) * 1e3, *std::min_element(t.move.begin(), t.move.end()) * 1e3,
                *std::max_element(t.move.begin(), t.move.end()) * 1e3, Median(t.rowsInView) * 1e3,
                *std::min_element(t.rowsInView.begin(), t.rowsInView.end()) * 1e3,
                *std::max_element(t.rowsInView.begin(), t.rowsInView.end()) * 1e3, Median(t.difference) * 1e3,
                *std::max_element(t.difference.begin(), t.difference.end()) * 1e3);
}

void Key(TStringGrid& grid, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&grid, &press);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 3;
    int moves = 20;
    std::string qelmdump;
    QString exportDir;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else if (a == "--copy" && i + 1 < argc) qelmdump = argv[++i];
        else if (a == "--moves" && i + 1 < argc) moves = std::atoi(argv[++i]);
        else if (a == "--export" && i + 1 < argc) exportDir = QString::fromLocal8Bit(argv[++i]);
        else rest.push_back(a);
    }

    QTemporaryDir dir;
    QString file;
    std::string tableName = "contacts";
    if (rest.size() >= 2) {
        file = QString::fromStdString(rest[0]);
        tableName = rest[1];
    } else if (!rest.empty() && rest[0] == "overlap") {
        // The crafted file: records one byte apart, every text a long text.
        file = dir.filePath(QStringLiteral("qelm_data.00"));
        qelm::testdb::OverlappingLongTexts(80, 1).Save(FileSystemPath(file));
        tableName = "overlap";
    } else {
        const long records = rest.empty() ? 1'000'000 : std::atol(rest[0].c_str());
        file = dir.filePath(QStringLiteral("qelm_data.00"));
        DatabaseBuilder b;
        BuildTable(b, records);
        b.Build().Save(FileSystemPath(file));
    }

    TfrmMain form;
    form.SetMessageBoxes(std::make_unique<StderrBoxes>());
    form.show();
    form.OpenDialog1->SetRunner(std::make_unique<FixedAnswerRunner>(file));
    const qelm::Database* db = nullptr;
    const qelm::Table* table = nullptr;
    // Opens the file (afresh each round: the window keeps the widths of a
    // table measured whole until another file is opened, and each round
    // times the measuring) and selects the table's node without running the
    // view, which then runs once per round. Returns the seconds it took.
    const auto openFile = [&] {
        const double seconds = Seconds([&] { form.btnOpenFileClick(); });
        db = &form.Database();
        table = qelm::FindTable(*db, tableName);
        if (table == nullptr) {
            std::fprintf(stderr, "no table %s\n", tableName.c_str());
            std::exit(1);
        }
        QTreeWidgetItem* node = nullptr;
        for (QTreeWidgetItemIterator it(form.tree); *it != nullptr; ++it)
            if ((*it)->parent() && (*it)->parent()->parent() && ToAnsi((*it)->text(0)) == tableName) node = *it;
        const QSignalBlocker quiet(form.tree);
        form.tree->setCurrentItem(node);
        return seconds;
    };
    const double open = openFile();
    const std::uint64_t records = qelm::CountRecords(*db, *table);
    std::printf("file %s, table %s, %llu records, %zu pages; open %.3f s\n", qPrintable(file), tableName.c_str(),
                static_cast<unsigned long long>(records), db->Pages.size(), open);

    std::vector<double> decode, display, firstScreen, copy, tsv, rowsAlone, decodeCpu, displayCpu, gridRows, measured;
    long long added = 0, peakAdded = 0;
    std::uint64_t modelBytes = 0;
    for (int round = 0; round < rounds; ++round) {
        if (round > 0) openFile();
        std::uint64_t rows = 0;
        double cpu = ProcessorSeconds();
        decode.push_back(Seconds([&] { qelm::DecodeRecords(*db, *table, [&](qelm::RecordCells&) { ++rows; }); }));
        decodeCpu.push_back(ProcessorSeconds() - cpu);
        if (rows != records) return 1;
        // Where the display's time goes, on this thread: the grid's rows as
        // the measuring pass decodes them, then the same with their widths.
        // Processor time: the machine may be shared.
        cpu = ProcessorSeconds();
        qelm::ForEachTableGridRow(*db, *table, [&](std::string_view, std::span<const std::string>) { ++rows; });
        gridRows.push_back(ProcessorSeconds() - cpu);
        cpu = ProcessorSeconds();
        ColumnWidths widths(form.gridFields->Measure(), table->Fields.size() + 2);
        qelm::ForEachTableGridRow(*db, *table,
                                  [&](std::string_view first, std::span<const std::string> rest) { widths.AddRow(first, rest); });
        measured.push_back(ProcessorSeconds() - cpu);
        if (widths.Widest()[0] <= 0) return 1;

        ResetPeak();
        const long long before = StatusBytes("VmRSS:");
        QElapsedTimer clock;
        cpu = ProcessorSeconds();
        clock.start();
        form.treeClick();
        // The rows in view painted: what the user sees first.
        form.gridFields->viewport()->repaint();
        firstScreen.push_back(clock.nsecsElapsed() / 1e9);
        while (form.Displaying()) app.processEvents(QEventLoop::WaitForMoreEvents);
        display.push_back(clock.nsecsElapsed() / 1e9);
        displayCpu.push_back(ProcessorSeconds() - cpu);
        if (form.gridFields->RowCount() != static_cast<int>(records + qelm::HeaderRowCount)) return 1;
        if (round == 0) {
            // The first display's memory: the window showed no table before.
            added = StatusBytes("VmRSS:") - before;
            peakAdded = StatusBytes("VmHWM:") - before;
            modelBytes = form.gridFields->Model().MemoryBytes();
        }

        if (!qelmdump.empty()) {
            TStringGrid& grid = *form.gridFields;
            grid.SelectRange(static_cast<int>(qelm::HeaderRowCount), 1, grid.RowCount() - 1, grid.ColCount() - 1);
            qsizetype chars = 0;
            std::uint64_t bytes = 0;
            rowsAlone.push_back(Seconds([&] {
                grid.Model().ForEachStoredRow(0, static_cast<std::size_t>(grid.RowCount()),
                                              [&](std::string_view, std::span<const std::string> cells) { bytes += cells.size(); });
            }));
            copy.push_back(Seconds([&] { chars = grid.SelectionText().size(); }));
            const std::string command = qelmdump + " show --format tsv '" + file.toStdString() + "' '" + tableName + "' > /dev/null";
            tsv.push_back(Seconds([&] { (void)std::system(command.c_str()); }));
            if (round == 0) std::printf("copied %lld characters\n", static_cast<long long>(chars));
        }
    }

    // Moves in the shown table. Each starts from a table shown afresh (no row
    // cached) with the start's rows painted; then the move and its repaint
    // are timed, and beside them the decoding of the rows then in view.
    TStringGrid& grid = *form.gridFields;
    grid.setFocus();
    MoveTimes end, pageDown, jump;
    std::mt19937_64 random(1251);
    std::uniform_int_distribution<int> anyRow(static_cast<int>(qelm::HeaderRowCount), grid.RowCount() - 1);
    // The window owns the database; the model is given a view of it.
    const std::shared_ptr<const qelm::Database> shared(std::shared_ptr<void>(), db);
    const auto timeMove = [&](MoveTimes& times, const std::function<void()>& start, const std::function<void()>& move) {
        grid.Model().Show(shared, *table);
        start();
        grid.viewport()->repaint();
        const double moved = Seconds([&] {
            move();
            grid.viewport()->repaint();
        });
        int inView = 0;
        while (!grid.CellRect(grid.TopRow() + inView, 0).isEmpty()) ++inView;
        std::uint64_t cells = 0;
        const double decoded = Seconds([&] {
            grid.Model().ForEachStoredRow(static_cast<std::size_t>(grid.TopRow()), static_cast<std::size_t>(inView),
                                          [&](std::string_view, std::span<const std::string> rest) { cells += rest.size(); });
        });
        times.move.push_back(moved);
        times.rowsInView.push_back(decoded);
        times.difference.push_back(moved - decoded);
    };
    for (int m = 0; m < moves; ++m) {
        timeMove(end, [&] { grid.SetCurrentCell(static_cast<int>(qelm::HeaderRowCount), 1); },
                 [&] { Key(grid, Qt::Key_End, Qt::ControlModifier); });
        const int from = anyRow(random);
        timeMove(pageDown, [&] { grid.SetCurrentCell(from, 1); }, [&] { Key(grid, Qt::Key_PageDown); });
        const int to = anyRow(random);
        timeMove(jump, [&] { grid.SetCurrentCell(static_cast<int>(qelm::HeaderRowCount), 1); },
                 [&] { grid.verticalScrollBar()->setValue(to); });
    }

    if (!exportDir.isEmpty()) {
        // The table shown afresh, its columns sized, as a user would export it.
        form.treeClick();
        while (form.Displaying()) app.processEvents(QEventLoop::WaitForMoreEvents);
        for (const char* extension : {".xls", ".xlsx"}) {
            const QString target = QDir(exportDir).filePath(FromAnsi(tableName) + QString::fromLatin1(extension));
            form.SaveDialog1->SetRunner(std::make_unique<FixedAnswerRunner>(target));
            ResetPeak();
            const long long before = StatusBytes("VmRSS:");
            const double seconds = Seconds([&] { form.btnExportClick(); });
            std::printf("grid export to %-5s %.2f s, memory added at its peak %lld bytes\n", extension, seconds,
                        StatusBytes("VmHWM:") - before);
        }
    }

    const double base = Median(decode);
    Report("decode alone", decode);
    Report("display, columns sized", display, base);
    ReportRatio("display / decode", display, decode);
    Report("decode alone, processor", decodeCpu);
    Report("display, processor", displayCpu);
    ReportRatio("display / decode, processor", displayCpu, decodeCpu);
    Report("first screen", firstScreen);
    Report("grid rows alone, processor", gridRows, Median(decodeCpu));
    Report("rows and widths, processor", measured, Median(decodeCpu));
    ReportRatio("grid rows / decode, proc.", gridRows, decodeCpu);
    ReportRatio("rows and widths / decode, p.", measured, decodeCpu);
    if (!copy.empty()) {
        Report("rows through the index alone", rowsAlone);
        Report("Ctrl+C of every cell", copy);
        Report("qelmdump show --format tsv", tsv);
        std::printf("Ctrl+C / tsv                 %.2f x\n", Median(copy) / Median(tsv));
        ReportRatio("Ctrl+C / tsv", copy, tsv);
    }
    ReportMove("Ctrl+End", end);
    ReportMove("PageDown", pageDown);
    ReportMove("jump by the scroll bar", jump);
    std::printf("memory the display added     %lld bytes, %.2f per record (peak %lld, %.2f per record)\n", added,
                double(added) / double(std::max<std::uint64_t>(records, 1)), peakAdded,
                double(peakAdded) / double(std::max<std::uint64_t>(records, 1)));
    std::printf("grid model holds             %llu bytes, %.3f per record\n", static_cast<unsigned long long>(modelBytes),
                double(modelBytes) / double(std::max<std::uint64_t>(records, 1)));
    return 0;
}
