#pragma once
// Worksheet names made from table names: legal by the rules the workbook
// exports share (CheckSheetName: 1 to 31 characters, none of : \ / ? * [ ],
// no apostrophe first or last, unique regardless of case) and unique within
// one workbook. A table continued on further sheets gives "NAME (2)", ...
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qelm {

class UniqueSheetNames {
public:
    // The name (UTF-8) of part `part` (1 for the first sheet of a table).
    std::string Make(std::string_view tableName, unsigned part);

private:
    std::unordered_set<std::string> taken_;  // case folded
    std::vector<std::u16string> names_;      // as given, for the final check
};

}  // namespace qelm
