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

// A name CheckSheetName takes, made from `base` (a table's name) and
// `suffix` (a sheet's number, " (2)", or nothing): each of : \ / ? * [ ] and
// every control character becomes "_", as does an apostrophe at either end;
// the base is cut (never inside a surrogate pair) so that the suffix fits in
// 31 characters; an empty base becomes "_"; the name Excel keeps for itself
// ("History") takes a "_". Unique names among several are the caller's part.
std::u16string LegalSheetName(std::u16string_view base, std::u16string_view suffix);

}  // namespace qelm
