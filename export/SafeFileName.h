#pragma once
// File names made from table names, for the exports that write one file per
// table into a folder. A table name may hold anything a 32-byte name field
// can: slashes, control characters, names that differ only in case, names a
// file system reserves. The names made here are UTF-8, safe on the common
// file systems (Linux, Windows, macOS, FAT on a memory card), and unique
// within one folder, also where the file system ignores case.
#include <string>
#include <string_view>
#include <unordered_set>

namespace qelm {

class SafeFileNames {
public:
    // A name for `tableName` (UTF-8) ending in `extension` (".csv"), never
    // one given before by this object, compared regardless of case.
    std::string Make(std::string_view tableName, std::string_view extension);

private:
    std::unordered_set<std::string> taken_;  // the names given, case folded
};

// The characters of `utf8` folded for comparing names regardless of case:
// Latin, Latin-1, Greek and Cyrillic letters, which is what the names of
// this program's tables are made of.
std::string FoldCase(std::string_view utf8);

// The longest start of `utf8` that is at most `maxBytes` bytes and ends on a
// character boundary.
std::string_view Utf8Prefix(std::string_view utf8, std::size_t maxBytes);

}  // namespace qelm
