// Writes database files of our own making: the sample, or a large one for
// benchmarks.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "SampleDatabase.h"

int main(int argc, char** argv) {
    const std::string usage = "usage: qelmgen sample OUT | qelmgen large OUT MEGABYTES\n";
    try {
        const std::string cmd = argc > 1 ? argv[1] : "";
        if (cmd == "sample" && argc == 3) {
            qelm::testdb::SampleDatabase().Save(argv[2]);
            return 0;
        }
        if (cmd == "large" && argc == 4) {
            const std::uint64_t mb = std::strtoull(argv[3], nullptr, 10);
            const std::uint64_t records = qelm::testdb::WriteLargeDatabase(argv[2], mb << 20);
            std::cout << records << " records\n";
            return 0;
        }
        std::cerr << usage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "qelmgen: " << e.what() << "\n";
        return 1;
    }
}
