// decode_only FILE TABLE [grid|typed]: opens the database and decodes every
// record of TABLE, printing nothing but the time and the record count on
// stderr. It is the baseline of `qelmdump show`: run both on one file, side
// by side, under /usr/bin/time (bench/reader/show_vs_decode.sh).
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "Database.h"
#include "RecordDecoder.h"
#include "TypedRecord.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: decode_only FILE TABLE [grid|typed]\n", stderr);
        return 2;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        qelm::Database db;
        qelm::OpenDatabase(db, argv[1]);
        const qelm::Table* table = qelm::FindTable(db, argv[2]);
        if (!table) throw std::runtime_error(std::string("no table ") + argv[2]);
        const auto opened = std::chrono::steady_clock::now();
        std::uint64_t records = 0, bytes = 0;
        if (argc > 3 && std::string(argv[3]) == "typed") {
            qelm::DecodeTypedRecords(db, *table, [&](const qelm::TypedRecord& r) {
                ++records;
                for (const qelm::FieldValue& v : r.Fields) bytes += v.Text.size();
            });
        } else {
            qelm::DecodeRecords(db, *table, [&](qelm::RecordCells& cells) {
                ++records;
                for (const std::string& c : cells) bytes += c.size();
            });
        }
        const auto done = std::chrono::steady_clock::now();
        const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
        std::fprintf(stderr, "open %.3f s, decode %.3f s, %llu records, %llu text bytes\n", seconds(opened - start),
                     seconds(done - opened), static_cast<unsigned long long>(records), static_cast<unsigned long long>(bytes));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "decode_only: %s\n", e.what());
        return 1;
    }
}
