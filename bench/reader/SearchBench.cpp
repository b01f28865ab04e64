// search_bench FILE TABLE [ROUNDS] [NEEDLE]: a search through every cell of
// TABLE for a text it does not hold (the grid's search, column 0 and the
// header rows included) against one decoding pass of the same table
// (ForEachTableGridRow), side by side, round after round: medians, spread
// and the ratio of each round. A file to try it on: `qelmgen large FILE 64`
// (about 1,000,000 records of table bigtable) or `qelmgen large FILE 1024`.
#include <algorithm>
#include <chrono>
#include <ctime>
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

// The processor time of this thread: on a machine shared with other work
// it varies less than the wall time.
double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Time {
    double wall, cpu;
};

Time Measure(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ThreadCpu();
    run();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), ThreadCpu() - cpu};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Report(const char* what, const std::vector<double>& v) {
    std::printf("%-40s median %.3f  (min %.3f, max %.3f)\n", what, Median(v), *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
}

struct Series {
    std::vector<double> wall, cpu;
    void Add(Time t) {
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
};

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
        Series decode, rows, search;
        std::vector<double> ratio, cpuRatio;
        std::uint64_t found = 0;
        for (int round = 0; round < rounds; ++round) {
            std::uint64_t bytes = 0;
            decode.Add(Measure([&] {
                qelm::ForEachTableGridRow(db, *table, [&](std::string_view first, std::span<const std::string> rest) {
                    bytes += first.size() + rest.size();
                });
            }));
            // The rows through the index alone, the search's own decoding.
            rows.Add(Measure([&] {
                const qelm::TableRowSource source(db, *table);
                source.ForEachRow(0, source.RowCount(), [&](std::string_view first, std::span<const std::string> rest) {
                    bytes += first.size() + rest.size();
                });
            }));
            search.Add(Measure([&] {
                // As the window runs it: a source of its own, progress told.
                const qelm::TableRowSource source(db, *table);
                qelm::GridSearchOptions options;
                options.progress = [](std::uint64_t) { return true; };
                qelm::SearchGridRows(source, matcher, options, [&](std::uint64_t, std::size_t, std::size_t) { ++found; });
            }));
            ratio.push_back(search.wall.back() / decode.wall.back());
            cpuRatio.push_back(search.cpu.back() / decode.cpu.back());
            std::printf("round %d: decode %.3f s (cpu %.3f), rows through the index %.3f s (cpu %.3f), search %.3f s "
                        "(cpu %.3f), search / decode %.2f (cpu %.2f)\n",
                        round + 1, decode.wall.back(), decode.cpu.back(), rows.wall.back(), rows.cpu.back(),
                        search.wall.back(), search.cpu.back(), ratio.back(), cpuRatio.back());
            if (bytes == 0) return 1;
        }
        Report("decode (ForEachTableGridRow), wall s", decode.wall);
        Report("decode, cpu s", decode.cpu);
        Report("rows through the index, wall s", rows.wall);
        Report("rows through the index, cpu s", rows.cpu);
        Report("search, no match, wall s", search.wall);
        Report("search, no match, cpu s", search.cpu);
        Report("search / decode, wall", ratio);
        Report("search / decode, cpu", cpuRatio);
        std::printf("rows with a match: %llu\n", static_cast<unsigned long long>(found / static_cast<std::uint64_t>(rounds)));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "search_bench: %s\n", e.what());
        return 1;
    }
}
