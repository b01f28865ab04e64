#pragma once
// The shared string table of one workbook, kept in the form the SST record
// stores each string (character count, option flags, characters), so that
// saving copies bytes and never converts again.
//
// A text met again is found through a small direct-mapped cache keyed by
// the text's hash, so repeated texts (empty-ish values, type names, common
// dates) are stored once while the cost per cell stays constant and the
// memory bounded. A repeat the cache has forgotten is stored a second time:
// the SST allows duplicates, every reader takes them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "LargeArray.h"

namespace qelm {

class SharedStrings {
public:
    // The index of `text` in the table. A text longer than a cell can hold
    // (CellCharLimit) has no place in the table: std::length_error.
    std::uint32_t Intern(std::u16string_view text);

    std::size_t Count() const { return count_; }
    // The strings one after another, each as stored: 2-byte count, 1 flags
    // byte (bit 0: UTF-16, else one byte per character), the characters.
    std::span<const std::uint8_t> Stored() const { return {bytes_.data(), bytes_.size()}; }

private:
    static constexpr std::size_t CacheSize = std::size_t(1) << 16;
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t index = 0;  // + 1; 0 when the slot is free
        std::uint64_t start = 0;  // in bytes_
    };

    LargeArray<std::uint8_t> bytes_;
    std::size_t count_ = 0;
    std::vector<Slot> cache_;  // made on first use
};

}  // namespace qelm
