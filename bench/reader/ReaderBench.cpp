// Loading and decoding benchmarks.
//
// Loading a large file is compared side by side with the two plain ways of
// reading the same file into memory: a heap buffer, and an anonymous mapping
// advised for transparent huge pages. Decoding is measured in fields per
// second for tables of growing size, which also shows that its cost grows
// linearly with the number of records.
//
//   qelm_reader_bench [--large-mb=1024] [benchmark options]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "Database.h"
#include "RecordDecoder.h"
#include "SampleDatabase.h"
#include "TableGrid.h"
#include "TypedRecord.h"

namespace {

std::uint64_t gLargeMb = 1024;

// A benchmark database of about `mb` MiB, written once per run into the
// temporary folder and reused.
std::string LargeFile(std::uint64_t mb) {
    const auto path = std::filesystem::temp_directory_path() / ("qelm_bench_" + std::to_string(mb) + "mb.00");
    const std::uint64_t want = mb << 20;
    std::error_code ec;
    const auto have = std::filesystem::file_size(path, ec);
    if (ec || have + 8192 * 4 < want || have > want) qelm::testdb::WriteLargeDatabase(path.string(), want);
    return path.string();
}

void ReadWhole(int fd, std::uint8_t* buf, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, buf + done, size - done, static_cast<off_t>(done));
        if (got <= 0) throw std::runtime_error("short read");
        done += static_cast<std::size_t>(got);
    }
}

std::size_t FileSize(int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    return static_cast<std::size_t>(st.st_size);
}

void BM_ReadIntoHeapBuffer(benchmark::State& state) {
    const std::string path = LargeFile(gLargeMb);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        const std::size_t size = FileSize(fd);
        auto buf = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        ReadWhole(fd, buf.get(), size);
        ::close(fd);
        benchmark::DoNotOptimize(buf[size / 2]);
        state.SetBytesProcessed(state.bytes_processed() + static_cast<std::int64_t>(size));
    }
}

void BM_ReadIntoHugePageBuffer(benchmark::State& state) {
    const std::string path = LargeFile(gLargeMb);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        const std::size_t size = FileSize(fd);
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ::madvise(p, size, MADV_HUGEPAGE);
        auto* buf = static_cast<std::uint8_t*>(p);
        ReadWhole(fd, buf, size);
        ::close(fd);
        benchmark::DoNotOptimize(buf[size / 2]);
        ::munmap(p, size);
        state.SetBytesProcessed(state.bytes_processed() + static_cast<std::int64_t>(size));
    }
}

void BM_LoadPagesAndCatalog(benchmark::State& state) {
    const std::string path = LargeFile(gLargeMb);
    std::size_t tables = 0;
    for (auto _ : state) {
        qelm::Database db;
        qelm::OpenDatabase(db, path);
        tables = db.Tables.size();
        state.SetBytesProcessed(state.bytes_processed() + static_cast<std::int64_t>(db.Pages.size() * qelm::PageSize));
    }
    state.counters["tables"] = static_cast<double>(tables);
}

// Decodes "bigtable" (ints, words, a byte, chars and varchars) of a file of
// state.range(0) MiB; reports fields per second.
void BM_DecodeRecords(benchmark::State& state) {
    qelm::Database db;
    qelm::OpenDatabase(db, LargeFile(static_cast<std::uint64_t>(state.range(0))));
    const qelm::Table* table = qelm::FindTable(db, "bigtable");
    if (!table) throw std::runtime_error("no bigtable");
    std::uint64_t fields = 0, records = 0;
    for (auto _ : state) {
        qelm::DecodeRecords(db, *table, [&](qelm::RecordCells& cells) {
            fields += cells.size() - 1;
            ++records;
            benchmark::DoNotOptimize(cells.data());
        });
    }
    state.counters["fields/s"] = benchmark::Counter(static_cast<double>(fields), benchmark::Counter::kIsRate);
    state.counters["records"] = static_cast<double>(records / state.iterations());
}

// The same table decoded to typed values (Unicode texts, integers, bytes):
// run beside BM_DecodeRecords, the goal is at least 30 million fields/s.
void BM_DecodeTypedRecords(benchmark::State& state) {
    qelm::Database db;
    qelm::OpenDatabase(db, LargeFile(static_cast<std::uint64_t>(state.range(0))));
    const qelm::Table* table = qelm::FindTable(db, "bigtable");
    if (!table) throw std::runtime_error("no bigtable");
    std::uint64_t fields = 0, records = 0;
    for (auto _ : state) {
        qelm::DecodeTypedRecords(db, *table, [&](const qelm::TypedRecord& r) {
            fields += r.Fields.size();
            ++records;
            benchmark::DoNotOptimize(r.Fields.data());
        });
    }
    state.counters["fields/s"] = benchmark::Counter(static_cast<double>(fields), benchmark::Counter::kIsRate);
    state.counters["records"] = static_cast<double>(records / state.iterations());
}

// The grid rows of the same table: decoding plus storing every text.
void BM_BuildTableGrid(benchmark::State& state) {
    qelm::Database db;
    qelm::OpenDatabase(db, LargeFile(static_cast<std::uint64_t>(state.range(0))));
    const qelm::Table* table = qelm::FindTable(db, "bigtable");
    if (!table) throw std::runtime_error("no bigtable");
    std::uint64_t cells = 0, textBytes = 0, memory = 0;
    for (auto _ : state) {
        const qelm::GridText grid = qelm::BuildTableGrid(db, *table);
        cells += grid.RowCount() * grid.ColCount();
        textBytes = grid.TextBytes();
        memory = grid.MemoryBytes();
    }
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
    state.counters["memory/text"] = static_cast<double>(memory) / static_cast<double>(textBytes);
}

}  // namespace

BENCHMARK(BM_ReadIntoHeapBuffer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadIntoHugePageBuffer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadPagesAndCatalog)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeRecords)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTypedRecords)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTableGrid)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--large-mb=", 11) == 0) {
            gLargeMb = std::strtoull(argv[i] + 11, nullptr, 10);
            for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
            --argc;
            --i;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
