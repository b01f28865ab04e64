#pragma once
// Excel's rules for worksheet names.
#include <string>
#include <string_view>
#include <vector>

namespace qelm {

// Throws std::runtime_error with a message saying what is wrong when `name`
// cannot name a worksheet beside `others` (the other worksheets' names;
// names are compared regardless of case).
void CheckSheetName(std::u16string_view name, const std::vector<std::u16string_view>& others);

}  // namespace qelm
