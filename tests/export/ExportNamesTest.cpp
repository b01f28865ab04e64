// Names the whole-database export makes from what the catalog holds: file
// names, column names, and texts cut to what a cell holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SafeFileName.h"
#include "TableSchema.h"
#include "XlsxExport.h"

namespace qelm {
namespace {

TEST(SafeFileNames, EveryNameIsSafeAndUniqueRegardlessOfCase) {
    struct Case {
        std::string table, file;
    };
    // One object across the table: each name is checked against those before.
    const std::vector<Case> cases = {
        {"task", "task.csv"},
        {"TASK", "TASK (2).csv"},                 // differs only in case
        {"Контакты", "Контакты.csv"},
        {"КОНТАКТЫ", "КОНТАКТЫ (2).csv"},         // Cyrillic case too
        {"a/b", "a_b.csv"},
        {"a\\b", "a_b (2).csv"},                  // made the same as the one before
        {std::string("tab\there\x01\x7F"), "tab_here__.csv"},
        {"what?<>:\"|*", "what_______.csv"},
        {"..", "_.csv"},                           // no parent folder, no trailing dot
        {".hidden", "_hidden.csv"},
        {"trailing. ", "trailing.csv"},            // Windows drops the dot and the blank
        {"trailing", "trailing (2).csv"},
        {"", "_ (2).csv"},
        {"con", "con_.csv"},                       // Windows device names
        {"LPT1", "LPT1_.csv"},
        {"com10", "com10.csv"},
        {std::string(250, 'x'), std::string(200, 'x') + ".csv"},
    };
    SafeFileNames names;
    for (const Case& c : cases) {
        EXPECT_EQ(names.Make(c.table, ".csv"), c.file) << c.table;
    }
    // 150 two-byte characters: cut at 200 bytes, on a character boundary.
    std::string cyrillic;
    for (int i = 0; i < 150; ++i) cyrillic += "я";
    std::string expected;
    for (int i = 0; i < 100; ++i) expected += "я";
    EXPECT_EQ(names.Make(cyrillic, ".json"), expected + ".json");
}

TEST(UniqueNames, RepeatedNamesTakeNumberedSuffixesAsSqliteComparesThem) {
    UniqueNames names;
    std::vector<std::string> made;
    for (const char* n : {"name", "Name", "NAME", "name_2", "record", "имя", "ИМЯ"}) made.push_back(names.Make(n));
    // SQLite folds ASCII letters only: the Cyrillic names are two names to it.
    EXPECT_EQ(made, (std::vector<std::string>{"name", "Name_2", "NAME_3", "name_2_2", "record", "имя", "ИМЯ"}));
}

TEST(CutToUtf16Units, CutsOnCharacterBoundariesCountingSurrogatePairs) {
    struct Case {
        std::string text;
        std::size_t units;
        std::string kept;
        bool cut;
    };
    const Case cases[] = {
        {"abc", 3, "abc", false},
        {"abcd", 3, "abc", true},
        {"яяя", 3, "яяя", false},            // 6 bytes, 3 units
        {"яяяя", 3, "яяя", true},
        {"a😀", 3, "a😀", false},            // the emoji takes two units
        {"ab😀", 3, "ab", true},              // and is never split
        {"中文字", 2, "中文", true},
    };
    for (const Case& c : cases) {
        bool cut = false;
        EXPECT_EQ(CutToUtf16Units(c.text, c.units, cut), c.kept) << c.text;
        EXPECT_EQ(cut, c.cut) << c.text;
    }
}

}  // namespace
}  // namespace qelm
