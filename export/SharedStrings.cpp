#include "SharedStrings.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "Workbook.h"

namespace qelm {

namespace {

// FNV-1a over the stored bytes: fast for the short texts cells mostly hold.
std::uint32_t HashOf(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 16777619u;
    return h;
}

}  // namespace

std::uint32_t SharedStrings::Intern(std::u16string_view text) {
    if (text.size() > CellCharLimit)
        throw std::length_error("A cell holds at most " + std::to_string(CellCharLimit) + " characters.");
    // Texts whose characters all lie below U+0100 are stored one byte per
    // character ("compressed"), the rest as UTF-16LE.
    const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
    const std::size_t size = 3 + text.size() * (wide ? 2 : 1);
    // Written in place; taken back below when the text is a repeat.
    const std::size_t start = bytes_.size();
    std::uint8_t* s = bytes_.grow_by(size);
    s[0] = std::uint8_t(text.size());
    s[1] = std::uint8_t(text.size() >> 8);
    s[2] = wide ? 1 : 0;
    std::uint8_t* p = s + 3;
    if (wide) {
        for (char16_t c : text) {
            *p++ = std::uint8_t(c);
            *p++ = std::uint8_t(c >> 8);
        }
    } else {
        for (char16_t c : text) *p++ = std::uint8_t(c);
    }
    const std::uint32_t h = HashOf(s, size);
    if (cache_.empty()) cache_.resize(CacheSize);
    Slot& slot = cache_[h & (CacheSize - 1)];
    // The stored form starts with the character count and the flags, so
    // equal bytes over `size` mean the same text.
    if (slot.index != 0 && slot.hash == h && std::memcmp(bytes_.data() + slot.start, s, size) == 0) {
        bytes_.resize(start);
        return slot.index - 1;
    }
    if (count_ >= 0xFFFFFFFEu) throw std::length_error("The workbook holds too many texts.");
    const auto index = static_cast<std::uint32_t>(count_++);
    slot = {h, index + 1, start};
    return index;
}

}  // namespace qelm
