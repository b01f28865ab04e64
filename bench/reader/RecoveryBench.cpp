// qelm_recovery_bench FILE|gen:MEGABYTES ROUNDS: the search for deleted
// records over every table (RecordRecovery: the dropped pages offered to the
// tables, every candidate slot found, checked and decoded) against one
// decoding pass of every table (DecodeTypedRecords), side by side, in turn,
// (as `export --recovered` runs it: typed values, no reasons text),
// ROUNDS times. Prints each round, then the medians, the spread (fastest to
// slowest) and the ratio of the medians. "gen:MEGABYTES" writes a file of
// that size (one table "bigtable", full record pages) to the temporary
// folder, with deletions on it: every 7th record page's count lowered by 5
// (slack), every 31st page's count set to 0 (emptied), every 53rd page's
// object changed to one no directory entry names (dropped); it is removed
// afterwards.
//   qelm_recovery_bench gen:1024 5
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Database.h"
#include "RecordRecovery.h"
#include "BenchFile.h"
#include "TypedRecord.h"

namespace {

using qelm::bench::Median;
using qelm::bench::Time;

// Deletes on the file in place, page by page, as the header comment says.
void Delete(const std::string& path) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::uint64_t recordPage = 0;
    for (std::uint64_t offset = 0;; offset += 8192) {
        unsigned char header[32];
        f.seekg(static_cast<std::streamoff>(offset));
        if (!f.read(reinterpret_cast<char*>(header), sizeof header)) break;
        if (header[26] != 0xFF || header[27] != 0xFF) continue;
        ++recordPage;
        const std::uint32_t count = header[20] | header[21] << 8;
        std::uint32_t newCount = count;
        std::int32_t object = -1;
        if (recordPage % 53 == 0) object = 7777;
        else if (recordPage % 31 == 0) newCount = 0;
        else if (recordPage % 7 == 0 && count > 5) newCount = count - 5;
        f.seekp(static_cast<std::streamoff>(offset + 20));
        const char c[4] = {char(newCount & 0xFF), char(newCount >> 8 & 0xFF), 0, 0};
        f.write(c, 4);
        if (object >= 0) {
            f.seekp(static_cast<std::streamoff>(offset + 28));
            const char o[4] = {char(object & 0xFF), char(object >> 8 & 0xFF), 0, 0};
            f.write(o, 4);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: qelm_recovery_bench FILE|gen:MEGABYTES ROUNDS\n", stderr);
        return 2;
    }
    try {
        const qelm::bench::BenchFile file(argv[1], "qelm_recovery_bench", [](std::uint64_t megabytes) { return megabytes << 20; });
        if (file.Generated()) Delete(file.Path());
        qelm::Database db;
        qelm::OpenDatabase(db, file.Path());
        const int rounds = std::stoi(argv[2]);
        std::vector<double> decode, recover;
        for (int r = 0; r < rounds; ++r) {
            std::uint64_t live = 0, liveBytes = 0;
            decode.push_back(Time([&] {
                for (const qelm::Table& t : db.Tables)
                    qelm::DecodeTypedRecords(db, t, [&](const qelm::TypedRecord& rec) {
                        ++live;
                        for (const qelm::FieldValue& v : rec.Fields) liveBytes += v.Text.size();
                    });
            }));
            qelm::RecoveryCounts counts;
            std::uint64_t bytes = 0;
            recover.push_back(Time([&] {
                qelm::RecordRecovery recovery(db);
                recovery.SetReasons(false);  // as the export runs it
                for (const qelm::Table& t : db.Tables)
                    recovery.ForEach(t, [&](const qelm::TypedRecord& rec, const qelm::RecoveredInfo& info) {
                        (info.Level == qelm::Confidence::High     ? counts.High
                         : info.Level == qelm::Confidence::Medium ? counts.Medium
                                                                  : counts.Low)++;
                        for (const qelm::FieldValue& v : rec.Fields) bytes += v.Text.size();
                    });
            }));
            std::printf("round %d: decode %.3f s (%llu live records), recover %.3f s (%llu high, %llu medium, %llu low)\n",
                        r + 1, decode.back(), static_cast<unsigned long long>(live), recover.back(),
                        static_cast<unsigned long long>(counts.High), static_cast<unsigned long long>(counts.Medium),
                        static_cast<unsigned long long>(counts.Low));
        }
        const auto [dlo, dhi] = std::minmax_element(decode.begin(), decode.end());
        const auto [rlo, rhi] = std::minmax_element(recover.begin(), recover.end());
        double lo = 1e9, hi = 0;
        for (int r = 0; r < rounds; ++r) {
            lo = std::min(lo, recover[r] / decode[r]);
            hi = std::max(hi, recover[r] / decode[r]);
        }
        std::printf("decode: median %.3f s, spread %.3f-%.3f s\n", Median(decode), *dlo, *dhi);
        std::printf("recover: median %.3f s, spread %.3f-%.3f s, %.2fx decoding (%.2f-%.2fx by round)\n", Median(recover),
                    *rlo, *rhi, Median(recover) / Median(decode), lo, hi);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelm_recovery_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
