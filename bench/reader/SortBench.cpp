// qelm_sort_bench FILE TABLE ROUNDS COLUMN...: the sort of TABLE by each grid
// COLUMN against one decoding pass of the whole table as the grid shows it
// (ForEachTableGridRow), side by side, in turn, ROUNDS times. Prints each
// round, then per column the median time, the spread (fastest to slowest) and
// the ratio of the medians to the decoding pass's. FILE may be "gen:RECORDS",
// a table "bigtable" of about that many records written to the temporary
// folder (and removed afterwards).
//   qelm_sort_bench gen:1000000 bigtable 5 1 4 5
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "Database.h"
#include "RecordDecoder.h"
#include "RecordOrder.h"
#include "BenchFile.h"
#include "TableGrid.h"

namespace {

using qelm::bench::Median;
using qelm::bench::Time;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("usage: qelm_sort_bench FILE|gen:RECORDS TABLE ROUNDS COLUMN...\n", stderr);
        return 2;
    }
    try {
        const qelm::bench::BenchFile file(argv[1], "qelm_sort_bench", qelm::bench::BigTableBytes);
        qelm::Database db;
        qelm::OpenDatabase(db, file.Path());
        const qelm::Table* table = qelm::FindTable(db, argv[2]);
        if (!table) throw std::runtime_error(std::string("no table ") + argv[2]);
        const int rounds = std::stoi(argv[3]);
        std::vector<std::size_t> columns;
        for (int k = 4; k < argc; ++k) columns.push_back(std::stoul(argv[k]));
        const qelm::TextCollation collation = qelm::TextCollation::ByteOrder();
        std::printf("%llu records\n", static_cast<unsigned long long>(qelm::CountRecords(db, *table)));

        std::vector<double> decode;
        std::vector<std::vector<double>> sorts(columns.size());
        for (int r = 0; r < rounds; ++r) {
            std::uint64_t bytes = 0;
            decode.push_back(Time([&] {
                qelm::ForEachTableGridRow(db, *table, [&](std::string_view first, std::span<const std::string> rest) {
                    bytes += first.size();
                    for (const std::string& c : rest) bytes += c.size();
                });
            }));
            std::printf("round %d: decode %.3f s", r + 1, decode.back());
            for (std::size_t k = 0; k < columns.size(); ++k) {
                std::uint64_t check = 0;
                sorts[k].push_back(Time([&] {
                    const auto order = qelm::SortRecordsByColumn(db, *table, columns[k], false, collation);
                    check = order && !order->empty() ? order->front() : 0;
                }));
                std::printf(", column %zu %.3f s (first %llu)", columns[k], sorts[k].back(),
                            static_cast<unsigned long long>(check));
            }
            std::printf("\n");
        }
        const double base = Median(decode);
        std::printf("decode: median %.3f s, spread %.3f-%.3f s\n", base, *std::min_element(decode.begin(), decode.end()),
                    *std::max_element(decode.begin(), decode.end()));
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const auto [lo, hi] = std::minmax_element(sorts[k].begin(), sorts[k].end());
            std::printf("sort by column %zu: median %.3f s, spread %.3f-%.3f s, %.2fx decoding (%.2f-%.2fx by round)\n",
                        columns[k], Median(sorts[k]), *lo, *hi, Median(sorts[k]) / base,
                        [&] { double m = 1e9; for (int r = 0; r < rounds; ++r) m = std::min(m, sorts[k][r] / decode[r]); return m; }(),
                        [&] { double m = 0; for (int r = 0; r < rounds; ++r) m = std::max(m, sorts[k][r] / decode[r]); return m; }());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelm_sort_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
