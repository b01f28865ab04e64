// Writes database files of our own making: the sample, a large one for
// benchmarks, or phone tables with deleted records and the truth about them.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "DeletedRecords.h"
#include "SampleDatabase.h"

// Dispatches on the first argument to one of three generators and exits with 0 on success, 2 with
// the usage text when the command or the argument count does not match, and 1 when any
// std::exception escapes. For "deleted", optional SEED and RECORDS override the DeletionOptions
// defaults; they are parsed with strtoul and strtoull, so non-numeric text becomes 0. One
// generated result is written as three files: OUT, OUT.before and OUT.truth.tsv. For "large",
// MEGABYTES is shifted left by 20 to give bytes, so 3 becomes 3145728, and the number of records
// written is printed.
int main(int argc, char** argv) {
    const std::string usage =
        "usage: qelmgen sample OUT | qelmgen large OUT MEGABYTES | qelmgen deleted OUT [SEED [RECORDS]]\n"
        "  deleted: OUT is the file after the deletions, OUT.before the same file before them, and\n"
        "  OUT.truth.tsv the truth: per line deleted|noise, the kind, the table and the slot's offset.\n";
    try {
        const std::string cmd = argc > 1 ? argv[1] : "";
        if (cmd == "sample" && argc == 3) {
            qelm::testdb::SampleDatabase().Save(argv[2]);
            return 0;
        }
        if (cmd == "deleted" && argc >= 3 && argc <= 5) {
            qelm::testdb::DeletionOptions options;
            if (argc > 3) options.seed = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
            if (argc > 4) options.recordsPerTable = std::strtoull(argv[4], nullptr, 10);
            const qelm::testdb::DeletedDatabase d = qelm::testdb::MakeDeletedDatabase(options);
            const std::string out = argv[2];
            d.after.Save(out);
            d.before.Save(out + ".before");
            d.truth.Save(out + ".truth.tsv");
            std::cout << d.truth.deleted.size() << " deleted records, " << d.truth.noise.size() << " noise slots\n";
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
