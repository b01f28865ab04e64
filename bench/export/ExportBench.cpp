// Timed runs of the two exports, one measurement per process so that the
// peak memory reported (VmHWM) belongs to that export alone.
//
//   qelm_export_bench xls OUT.xls [COLS ROWS]   export a grid of short texts
//   qelm_export_bench csv OUT.csv [COLS ROWS]   the same grid as CSV (for other tools)
//   qelm_export_bench raw DIR [PAGES]           raw export of a table of PAGES pages,
//                                               against cp of the same bytes
//   qelm_export_bench sqlite-tables DIR [N [REPEATS]]
//                                               sqlite export of a database of N small
//                                               tables and of one of 4N, alternately:
//                                               the time per table of each and their
//                                               ratio (1 when linear in the tables)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Database.h"
#include "DatabaseExport.h"
#include "ExcelExport.h"
#include "RawExport.h"
#include "TestDatabase.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Processor time of this process so far (user and system), in seconds.
double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Peak resident memory of this process, from /proc/self/status.
std::string PeakMemory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return line.substr(6);
    return "?";
}

// Short texts, all different: "r<row>c<col>", 4 to 11 characters.
class ShortTexts final : public qelm::GridSource {
public:
    ShortTexts(std::size_t cols, std::size_t rows) : cols_(cols), rows_(rows) {}
    std::size_t ColCount() const override { return cols_; }
    std::size_t RowCount() const override { return rows_; }
    std::string Cell(std::size_t row, std::size_t col) const override {
        char buf[32];
        const int n = std::snprintf(buf, sizeof buf, "r%zuc%zu", row, col);
        return std::string(buf, std::size_t(n));
    }

private:
    std::size_t cols_, rows_;
};

int RunXls(const std::string& out, std::size_t cols, std::size_t rows) {
    const ShortTexts grid(cols, rows);
    const auto start = Clock::now();
    const auto outcome = qelm::ExportGridToExcel(grid, "bench", out);
    const double s = Seconds(start);
    std::error_code ec;  // with more than 65536 rows the workbooks are numbered and `out` itself does not exist
    const auto size = std::filesystem::file_size(out, ec);
    std::printf("xls: %zu x %zu cells in %.2f s, peak memory%s, saved %s (%ju bytes)\n", rows, cols, s,
                PeakMemory().c_str(), outcome.Saved ? "yes" : "no", ec ? std::uintmax_t(0) : std::uintmax_t(size));
    return 0;
}

int RunCsv(const std::string& out, std::size_t cols, std::size_t rows) {
    const ShortTexts grid(cols, rows);
    std::ofstream f(out, std::ios::binary);
    std::string line;
    for (std::size_t r = 0; r < rows; ++r) {
        line.clear();
        for (std::size_t c = 0; c < cols; ++c) {
            if (c) line += ',';
            line += grid.Cell(r, c);
        }
        line += '\n';
        f.write(line.data(), std::streamsize(line.size()));
    }
    std::printf("csv: %ju bytes\n", std::uintmax_t(std::filesystem::file_size(out)));
    return f ? 0 : 1;
}

double RunCp(const std::string& from, const std::string& to) {
    std::string a0 = "cp", a1 = from, a2 = to;
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) throw std::runtime_error("cannot run cp");
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("cp failed");
    return Seconds(start);
}

int RunRaw(const std::string& dir, std::size_t pages) {
    // A small catalog, then the table's pages.
    qelm::testdb::DatabaseBuilder b;
    b.AddTable("big", 40, {{"id", qelm::testdb::Int, 4}});
    qelm::testdb::FileImage image = b.Build();
    for (std::size_t i = 0; i < pages; ++i) image.Add(40, 0, 0, std::int32_t(i)).PutU32(100, std::uint32_t(i));
    const std::string dbPath = dir + "/qelm_data.00";
    image.Save(dbPath);
    image = {};
    qelm::Database db;
    qelm::OpenDatabase(db, dbPath);

    const std::string out = dir + "/big.tbl", copy = dir + "/copy.tbl";
    double best = 1e9, bestCp = 1e9;
    for (int round = 0; round < 5; ++round) {
        // Each timed copy starts with no dirty pages waiting, so that neither
        // pays for the other's writeback.
        ::sync();
        const auto start = Clock::now();
        const double cpu = CpuSeconds();
        qelm::RawExportTable(db, "big", out);
        const double s = Seconds(start);
        const double used = CpuSeconds() - cpu;
        std::filesystem::remove(copy);
        ::sync();
        const double c = RunCp(out, copy);
        std::printf("raw: %zu pages in %.3f s (%.3f s processor); cp of the same %ju bytes: %.3f s\n", pages, s,
                    used, std::uintmax_t(std::filesystem::file_size(out)), c);
        best = std::min(best, s);
        bestCp = std::min(bestCp, c);
    }
    std::printf("raw: best %.3f s, cp best %.3f s, ratio %.2f\n", best, bestCp, best / bestCp);
    std::filesystem::remove(copy);
    std::filesystem::remove(out);
    std::filesystem::remove(dbPath);
    return 0;
}

// A database of `tables` tables of three fields and two records each.
std::string ManyTables(const std::string& dir, std::size_t tables) {
    namespace t = qelm::testdb;
    t::DatabaseBuilder b;
    for (std::size_t i = 0; i < tables; ++i) {
        auto& table = b.AddTable("table " + std::to_string(i), std::int32_t(100 + i),
                                 {{"id", t::Int, 4}, {"name", t::Char, 16}, {"count", t::Word, 2}});
        for (std::uint32_t r = 0; r < 2; ++r)
            b.AddRecord(table, t::Record().Int(r).Char("row " + std::to_string(r), 16).Word(7).Raw(std::string(12, '\0')));
    }
    const std::string path = dir + "/tables" + std::to_string(tables) + ".00";
    b.Build().Save(path);
    return path;
}

// Milliseconds per table of one sqlite export of the database at `path`.
double SqliteMsPerTable(const std::string& path, const std::string& out, std::size_t tables) {
    qelm::Database db;
    qelm::OpenDatabase(db, path);
    qelm::ExportOptions options;
    options.Format = "sqlite";
    options.Overwrite = true;
    const auto start = Clock::now();
    qelm::ExportDatabase(db, out, options);
    return Seconds(start) * 1000 / double(tables);
}

std::string Spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    char buf[96];
    std::snprintf(buf, sizeof buf, "min %.3f  median %.3f  max %.3f", v.front(), v[(v.size() - 1) / 2], v.back());
    return buf;
}

int RunSqliteTables(const std::string& dir, std::size_t n, int repeats) {
    const std::string small = ManyTables(dir, n), large = ManyTables(dir, 4 * n);
    const std::string out = dir + "/tables.sqlite";
    std::vector<double> perSmall, perLarge, ratio;
    for (int r = 0; r < repeats; ++r) {
        const double a = SqliteMsPerTable(small, out, n);
        const double b = SqliteMsPerTable(large, out, 4 * n);
        std::printf("sqlite-tables: %zu tables %.3f ms/table, %zu tables %.3f ms/table, ratio %.2f\n", n, a, 4 * n,
                    b, b / a);
        std::fflush(stdout);
        perSmall.push_back(a);
        perLarge.push_back(b);
        ratio.push_back(b / a);
    }
    std::printf("ms/table at %zu: %s\nms/table at %zu: %s\nratio %zu/%zu: %s\n", n, Spread(perSmall).c_str(), 4 * n,
                Spread(perLarge).c_str(), 4 * n, n, Spread(ratio).c_str());
    std::filesystem::remove(out);
    std::filesystem::remove(small);
    std::filesystem::remove(large);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if ((mode == "xls" || mode == "csv") && argc >= 3) {
            const std::size_t cols = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 256;
            const std::size_t rows = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 65536;
            return mode == "xls" ? RunXls(argv[2], cols, rows) : RunCsv(argv[2], cols, rows);
        }
        if (mode == "raw" && argc >= 3) return RunRaw(argv[2], argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 100000);
        if (mode == "sqlite-tables" && argc >= 3)
            return RunSqliteTables(argv[2], argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 2304,
                                   argc > 4 ? std::atoi(argv[4]) : 3);
        std::fputs("usage: qelm_export_bench xls|csv OUT [COLS ROWS] | raw DIR [PAGES] | sqlite-tables DIR [N [REPEATS]]\n",
                   stderr);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelm_export_bench: %s\n", e.what());
        return 1;
    }
}
