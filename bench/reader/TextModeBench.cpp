// qelm_text_mode_bench FILE TABLE ROUNDS COLUMN: what the grid's Unicode mode
// costs beside its Windows-1251 mode, side by side, in turn, ROUNDS times:
// one pass over every grid row (ForEachTableGridRow, what the measuring of
// the columns reads), a search for a word through the rows (what find
// reads), and the sort by grid COLUMN. Prints each round, then per step the
// median of each mode, the spread (fastest to slowest) and the ratio of the
// medians (Unicode to Windows-1251) with its range by round. FILE may be
// "gen:RECORDS", a table "bigtable" of about that many records (a varchar
// holding Cyrillic) written to the temporary folder and removed afterwards.
//   qelm_text_mode_bench gen:1000000 bigtable 5 5
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "CaseInsensitiveMatcher.h"
#include "Database.h"
#include "GridSearch.h"
#include "RecordDecoder.h"
#include "RecordOrder.h"
#include "BenchFile.h"
#include "TableGrid.h"
#include "TableRowSource.h"

namespace {

using qelm::bench::Median;
using qelm::bench::Time;

using qelm::TextMode;

struct Step {
    const char* name;
    std::vector<double> ansi, unicode;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: qelm_text_mode_bench FILE|gen:RECORDS TABLE ROUNDS COLUMN\n", stderr);
        return 2;
    }
    try {
        const qelm::bench::BenchFile file(argv[1], "qelm_text_mode_bench", qelm::bench::BigTableBytes);
        qelm::Database db;
        qelm::OpenDatabase(db, file.Path());
        const qelm::Table* table = qelm::FindTable(db, argv[2]);
        if (!table) throw std::runtime_error(std::string("no table ") + argv[2]);
        const int rounds = std::stoi(argv[3]);
        const std::size_t column = std::stoul(argv[4]);
        const qelm::TextCollation collation = qelm::TextCollation::ByteOrder();
        // "БЕТА" in capitals: found case aside in either mode.
        const std::string word = "\xD0\x91\xD0\x95\xD0\xA2\xD0\x90";
        std::printf("%llu records\n", static_cast<unsigned long long>(qelm::CountRecords(db, *table)));

        Step steps[] = {{"grid rows", {}, {}}, {"search", {}, {}}, {"sort", {}, {}}};
        for (int r = 0; r < rounds; ++r) {
            std::printf("round %d:", r + 1);
            for (const TextMode mode : {TextMode::Ansi, TextMode::Unicode}) {
                const bool unicode = mode == TextMode::Unicode;
                std::uint64_t bytes = 0, found = 0, first = 0;
                const double rows = Time([&] {
                    qelm::ForEachTableGridRow(
                        db, *table,
                        [&](std::string_view number, std::span<const std::string> rest) {
                            bytes += number.size();
                            for (const std::string& c : rest) bytes += c.size();
                        },
                        {}, {}, mode);
                });
                const double search = Time([&] {
                    const qelm::TableRowSource source(db, *table, mode);
                    const qelm::CaseInsensitiveMatcher matcher(unicode ? word : qelm::Utf8ToAnsiLossy(word), mode);
                    qelm::SearchGridRows(source, matcher, {}, [&](std::uint64_t, std::size_t, std::size_t) { ++found; });
                });
                const double sort = Time([&] {
                    const auto order = qelm::SortRecordsByColumn(db, *table, column, false, collation, {}, {}, mode);
                    first = order && !order->empty() ? order->front() : 0;
                });
                (unicode ? steps[0].unicode : steps[0].ansi).push_back(rows);
                (unicode ? steps[1].unicode : steps[1].ansi).push_back(search);
                (unicode ? steps[2].unicode : steps[2].ansi).push_back(sort);
                std::printf(" %s rows %.3f s (%llu bytes), search %.3f s (%llu rows), sort %.3f s (first %llu);",
                            unicode ? "Unicode" : "Windows-1251", rows, static_cast<unsigned long long>(bytes), search,
                            static_cast<unsigned long long>(found), sort, static_cast<unsigned long long>(first));
            }
            std::printf("\n");
        }
        for (const Step& s : steps) {
            const auto [alo, ahi] = std::minmax_element(s.ansi.begin(), s.ansi.end());
            const auto [ulo, uhi] = std::minmax_element(s.unicode.begin(), s.unicode.end());
            double lo = 1e9, hi = 0;
            for (std::size_t k = 0; k < s.ansi.size(); ++k) {
                lo = std::min(lo, s.unicode[k] / s.ansi[k]);
                hi = std::max(hi, s.unicode[k] / s.ansi[k]);
            }
            std::printf("%s: Windows-1251 median %.3f s (%.3f-%.3f), Unicode median %.3f s (%.3f-%.3f), %.2fx (%.2f-%.2fx by round)\n",
                        s.name, Median(s.ansi), *alo, *ahi, Median(s.unicode), *ulo, *uhi, Median(s.unicode) / Median(s.ansi),
                        lo, hi);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelm_text_mode_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
