// The ways the raw export can append its pages, timed side by side in one
// run: for each size the ways take turns, round after round, on the same
// file, so that a slow moment of the machine falls on all of them alike.
//
//   qelm_page_append_bench DIR [ROUNDS [PAGES...]]
//
// DIR is where the export file goes (use the file system the exports go
// to); ROUNDS defaults to 7, the sizes to 1000 20000 100000 pages. Each way
// starts from an empty file and no dirty pages waiting (sync), so that none
// pays for another's writeback. Prints every run, then per size and way the
// median, the fastest and the slowest run and the median's ratio to the
// first way's.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "PageAppender.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t PageSize = 8192;

// The floor the per-page ways are held against: the file opened once and
// every page written through that one descriptor.
void AppendThroughOneDescriptor(const std::string& path, const std::vector<qelm::Bytes>& pages) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    for (const qelm::Bytes& page : pages)
        if (::write(fd, page.data(), page.size()) != ssize_t(page.size())) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path);
        }
    if (::close(fd) != 0) throw std::runtime_error("cannot close " + path);
}

struct Way {
    const char* name;
    std::function<void(const std::string&, const std::vector<qelm::Bytes>&)> append;
};

std::vector<Way> Ways() {
    std::vector<Way> ways;
    ways.push_back({"plain", [](const std::string& path, const std::vector<qelm::Bytes>& pages) {
                        qelm::MakePlainAppender(path)->Append(pages, nullptr);
                    }});
    ways.push_back({"one-descriptor", AppendThroughOneDescriptor});
    return ways;
}

// Processor time of this process so far (user and system), in seconds.
double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void CreateEmpty(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::close(fd) != 0) throw std::runtime_error("cannot create " + path);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int Run(const std::string& dir, int rounds, const std::vector<std::size_t>& sizes) {
    // 256 distinct pages, repeated: the pages' bytes matter to no way, and
    // 100,000 pages of their own would take 800 MB before the first write.
    std::vector<std::uint8_t> distinct(256 * PageSize);
    for (std::size_t i = 0; i < distinct.size(); ++i) distinct[i] = static_cast<std::uint8_t>(i * 131 + i / PageSize);
    const std::vector<Way> ways = Ways();
    const std::string path = dir + "/append-bench.tbl";

    for (const std::size_t count : sizes) {
        std::vector<qelm::Bytes> pages;
        for (std::size_t k = 0; k < count; ++k) pages.emplace_back(distinct.data() + (k % 256) * PageSize, PageSize);
        std::vector<std::vector<double>> seconds(ways.size());
        for (int round = 0; round < rounds; ++round) {
            // The order turns each round, so that no way always follows the same one.
            for (std::size_t t = 0; t < ways.size(); ++t) {
                const std::size_t w = (t + std::size_t(round)) % ways.size();
                CreateEmpty(path);
                ::sync();
                const double cpu = CpuSeconds();
                const auto start = Clock::now();
                ways[w].append(path, pages);
                const double s = std::chrono::duration<double>(Clock::now() - start).count();
                const double used = CpuSeconds() - cpu;
                if (std::filesystem::file_size(path) != count * PageSize)
                    throw std::runtime_error(std::string(ways[w].name) + " left a file of the wrong size");
                seconds[w].push_back(s);
                std::printf("%7zu pages  round %d  %-14s %.4f s  (%.4f s processor)\n", count, round + 1, ways[w].name, s,
                            used);
            }
        }
        const double base = Median(seconds[0]);
        for (std::size_t w = 0; w < ways.size(); ++w) {
            const auto [lo, hi] = std::minmax_element(seconds[w].begin(), seconds[w].end());
            const double m = Median(seconds[w]);
            std::printf("%7zu pages  %-14s median %.4f s  fastest %.4f s  slowest %.4f s  ratio to %s %.2f\n", count,
                        ways[w].name, m, *lo, *hi, ways[0].name, m / base);
        }
        std::fflush(stdout);
    }
    std::filesystem::remove(path);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: qelm_page_append_bench DIR [ROUNDS [PAGES...]]\n", stderr);
        return 2;
    }
    try {
        const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
        std::vector<std::size_t> sizes;
        for (int i = 3; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
        if (sizes.empty()) sizes = {1000, 20000, 100000};
        if (rounds < 1) throw std::invalid_argument("ROUNDS must be 1 or more");
        return Run(argv[1], rounds, sizes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelm_page_append_bench: %s\n", e.what());
        return 1;
    }
}
