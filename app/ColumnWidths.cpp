#include "ColumnWidths.h"

ColumnWidths::ColumnWidths(const TextWidth& measure, std::size_t cols)
    : measure_(measure), maxAdvance_(measure.MaxAdvance()), maxDigit64_(measure.MaxDigitAdvance64()),
      maxAscii64_(measure.MaxAsciiAdvance64()),
      widest_(std::max<std::size_t>(cols, 1), 0),
      last_(widest_.size()) {}
