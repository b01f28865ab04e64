/*
 * Compares two Windows-1251 texts by widening both to QString and asking the collator.
 */
#include "CollationQt.h"

#include "AnsiQt.h"

qelm::TextCollation CollationOf(const QCollator& collator) {
    return qelm::TextCollation::Derive(
        [&](std::string_view a, std::string_view b) { return collator.compare(FromAnsi(a), FromAnsi(b)); });
}
