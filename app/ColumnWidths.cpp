#include "ColumnWidths.h"

ColumnWidths::ColumnWidths(const TextWidth& measure, std::size_t cols)
    : measure_(measure), maxAdvance_(measure.MaxAdvance()), widest_(std::max<std::size_t>(cols, 1), 0) {}
