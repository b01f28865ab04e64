#pragma once
// What the reader's side-by-side benchmarks share: a stopwatch, the median
// of the rounds, and the database to read, given as a path or as "gen:N" for
// a file generated in the temporary folder for the run and removed after it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SampleDatabase.h"

namespace qelm::bench {

inline double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename F>
double Time(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return Seconds(std::chrono::steady_clock::now() - start);
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The size of a file whose table "bigtable" holds `records` records (123 of
// 66 bytes to a page).
constexpr std::uint64_t BigTableBytes(std::uint64_t records) { return (records / 123 + 4) * 8192; }

// The file a benchmark reads: `argument` as given, or for "gen:N" a file of
// `bytesOf(N)` bytes (the table "bigtable", full record pages) named after
// `bench` in the temporary folder, removed when this goes.
class BenchFile {
public:
    template <typename BytesOf>
    BenchFile(const std::string& argument, std::string_view bench, BytesOf bytesOf) : path_(argument) {
        if (argument.rfind("gen:", 0) != 0) return;
        const std::uint64_t n = std::stoull(argument.substr(4));
        path_ = (std::filesystem::temp_directory_path() / (std::string(bench) + "_" + std::to_string(n) + ".00")).string();
        generated_ = true;
        qelm::testdb::WriteLargeDatabase(path_, bytesOf(n));
    }
    BenchFile(const BenchFile&) = delete;
    BenchFile& operator=(const BenchFile&) = delete;
    ~BenchFile() {
        std::error_code ignored;
        if (generated_) std::filesystem::remove(path_, ignored);
    }

    const std::string& Path() const { return path_; }
    bool Generated() const { return generated_; }

private:
    std::string path_;
    bool generated_ = false;
};

}  // namespace qelm::bench
