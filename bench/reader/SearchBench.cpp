// search_bench FILE TABLE [ROUNDS] [NEEDLE]: a search through every cell of
// TABLE for a text it does not hold (the grid's search, column 0 and the
// header rows included) against one decoding pass of the same table
// (ForEachTableGridRow), side by side, round after round: medians, spread
// and the ratio of each round. A file to try it on: `qelmgen large FILE 64`
// (about 1,000,000 records of table bigtable) or `qelmgen large FILE 1024`.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "Database.h"
#include "GridSearch.h"
#include "RecordDecoder.h"
#include "TableGrid.h"
#include "TableRowSource.h"

namespace {

double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Report(const char* what, const std::vector<double>& v) {
    std::printf("%-34s median %.3f s  (min %.3f, max %.3f)\n", what, Median(v), *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: search_bench FILE TABLE [ROUNDS] [NEEDLE]\n", stderr);
        return 2;
    }
    try {
        const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
        // Lower-case Latin letters the generated tables never hold together.
        const std::string needle = argc > 4 ? argv[4] : "qzxj";
        qelm::Database db;
        qelm::OpenDatabase(db, argv[1]);
        const qelm::Table* table = qelm::FindTable(db, argv[2]);
        if (table == nullptr) throw std::runtime_error(std::string("no table ") + argv[2]);
        const std::uint64_t records = qelm::CountRecords(db, *table);
        std::printf("file %s, table %s, %llu records, needle \"%s\", %d rounds\n", argv[1], argv[2],
                    static_cast<unsigned long long>(records), needle.c_str(), rounds);

        const qelm::CaseInsensitiveMatcher matcher(needle);
        std::vector<double> decode, rows, search, ratio;
        std::uint64_t found = 0;
        for (int round = 0; round < rounds; ++round) {
            std::uint64_t bytes = 0;
            decode.push_back(Seconds([&] {
                qelm::ForEachTableGridRow(db, *table, [&](std::string_view first, std::span<const std::string> rest) {
                    bytes += first.size() + rest.size();
                });
            }));
            // The rows through the index alone, the search's own decoding.
            rows.push_back(Seconds([&] {
                const qelm::TableRowSource source(db, *table);
                source.ForEachRow(0, source.RowCount(), [&](std::string_view first, std::span<const std::string> rest) {
                    bytes += first.size() + rest.size();
                });
            }));
            search.push_back(Seconds([&] {
                // As the window runs it: a source of its own, progress told.
                const qelm::TableRowSource source(db, *table);
                qelm::GridSearchOptions options;
                options.progress = [](std::uint64_t) { return true; };
                qelm::SearchGridRows(source, matcher, options, [&](std::uint64_t, std::size_t, std::size_t) { ++found; });
            }));
            ratio.push_back(search.back() / decode.back());
            std::printf("round %d: decode %.3f s, rows through the index %.3f s, search %.3f s, search / decode %.2f\n",
                        round + 1, decode.back(), rows.back(), search.back(), ratio.back());
            if (bytes == 0) return 1;
        }
        Report("decode (ForEachTableGridRow)", decode);
        Report("rows through the index", rows);
        Report("search, no match", search);
        std::printf("search / decode: median %.2f x (min %.2f, max %.2f); rows with a match: %llu\n", Median(ratio),
                    *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()),
                    static_cast<unsigned long long>(found / static_cast<std::uint64_t>(rounds)));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "search_bench: %s\n", e.what());
        return 1;
    }
}
