#pragma once
// The shared string table of one workbook: every distinct cell text once,
// kept in the form the SST record stores it (character count, option flags,
// characters), so that saving copies bytes and never converts again.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qelm {

class SharedStrings {
public:
    // The index of `text` in the table, adding it when it is new. A text of
    // more than 32767 characters has no place in a cell: std::length_error.
    std::uint32_t Intern(std::u16string_view text);

    std::size_t Count() const { return start_.size(); }
    // String i as stored: 2-byte count, 1 flags byte (bit 0: UTF-16, else
    // one byte per character), then the characters.
    std::span<const std::uint8_t> Stored(std::size_t i) const;
    std::uint64_t StoredBytes() const { return bytes_.size(); }

private:
    void Grow();

    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint64_t> start_;
    std::vector<std::uint32_t> hash_;   // of each string's stored bytes
    std::vector<std::uint32_t> slots_;  // open addressing: string index + 1, 0 when free
    std::vector<std::uint8_t> scratch_;
};

// Serializes `text` as the SST stores it, appending to `out`.
void AppendStoredString(std::vector<std::uint8_t>& out, std::u16string_view text);

}  // namespace qelm
