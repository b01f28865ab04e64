#pragma once
// The text collation the reader sorts with, worked out from a Qt collator:
// the same order the tree of tables gives its names, over Windows-1251 texts.
#include <QCollator>

#include "TextCollation.h"

qelm::TextCollation CollationOf(const QCollator& collator);
