// The health report against one decoding pass of every table, side by side
// on the same database in memory: the report walks every record with the
// decoder (its damage through the anomaly hook) besides its file and catalog
// checks, and should cost no more than 1.5 times a decoding pass.
//
//   qelm_health_bench [--large-mb=1024] [benchmark options]
//   (--benchmark_repetitions=5 for the spread)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Database.h"
#include "HealthCheck.h"
#include "RecordDecoder.h"
#include "SampleDatabase.h"
#include "TypedRecord.h"

namespace {

std::uint64_t gLargeMb = 1024;

const qelm::Database& LargeDatabase() {
    static const qelm::Database db = [] {
        const auto path = std::filesystem::temp_directory_path() / ("qelm_bench_" + std::to_string(gLargeMb) + "mb.00");
        const std::uint64_t want = gLargeMb << 20;
        std::error_code ec;
        const auto have = std::filesystem::file_size(path, ec);
        if (ec || have + 8192 * 4 < want || have > want) qelm::testdb::WriteLargeDatabase(path.string(), want);
        qelm::Database d;
        qelm::OpenDatabase(d, path.string());
        return d;
    }();
    return db;
}

// Every table's records as the grid's texts.
void BM_DecodeEveryTable(benchmark::State& state) {
    const qelm::Database& db = LargeDatabase();
    std::uint64_t records = 0;
    for (auto _ : state) {
        for (const qelm::Table& t : db.Tables)
            qelm::DecodeRecords(db, t, [&](qelm::RecordCells& cells) {
                ++records;
                benchmark::DoNotOptimize(cells.data());
            });
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

// Every table's records as typed values, the anomaly hook listening.
void BM_DecodeEveryTableTyped(benchmark::State& state) {
    const qelm::Database& db = LargeDatabase();
    std::uint64_t records = 0, anomalies = 0;
    for (auto _ : state) {
        for (const qelm::Table& t : db.Tables)
            qelm::DecodeTypedRecords(
                db, t,
                [&](const qelm::TypedRecord& r) {
                    ++records;
                    benchmark::DoNotOptimize(r.Fields.data());
                },
                [&](const qelm::DecodeAnomaly&) { ++anomalies; });
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

void BM_CheckHealth(benchmark::State& state) {
    const qelm::Database& db = LargeDatabase();
    std::uint64_t anomalies = 0;
    for (auto _ : state) {
        const qelm::HealthCounts counts = qelm::CheckHealth(db, [&](const qelm::HealthAnomaly&) { ++anomalies; });
        benchmark::DoNotOptimize(counts.Total);
    }
    state.counters["anomalies"] = static_cast<double>(anomalies / state.iterations());
}

}  // namespace

BENCHMARK(BM_DecodeEveryTable)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeEveryTableTyped)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CheckHealth)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--large-mb=", 11) == 0) {
            gLargeMb = std::strtoull(argv[i] + 11, nullptr, 10);
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
