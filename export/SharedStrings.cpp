#include "SharedStrings.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace qelm {

namespace {

constexpr std::size_t MaxChars = 32767;

std::uint32_t HashOf(std::span<const std::uint8_t> bytes) {
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t h = std::hash<std::string_view>{}(view);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

}  // namespace

void AppendStoredString(std::vector<std::uint8_t>& out, std::u16string_view text) {
    if (text.size() > MaxChars) throw std::length_error("A cell holds at most 32767 characters.");
    // Texts whose characters all lie below U+0100 are stored one byte per
    // character ("compressed"), the rest as UTF-16LE.
    const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
    out.push_back(static_cast<std::uint8_t>(text.size() & 0xFF));
    out.push_back(static_cast<std::uint8_t>(text.size() >> 8));
    out.push_back(wide ? 1 : 0);
    if (wide) {
        for (char16_t c : text) {
            out.push_back(static_cast<std::uint8_t>(c & 0xFF));
            out.push_back(static_cast<std::uint8_t>(c >> 8));
        }
    } else {
        for (char16_t c : text) out.push_back(static_cast<std::uint8_t>(c));
    }
}

std::span<const std::uint8_t> SharedStrings::Stored(std::size_t i) const {
    const std::uint64_t end = i + 1 < start_.size() ? start_[i + 1] : bytes_.size();
    return std::span<const std::uint8_t>(bytes_).subspan(start_.at(i), end - start_[i]);
}

void SharedStrings::Grow() {
    std::vector<std::uint32_t> slots(std::max<std::size_t>(1024, slots_.size() * 2), 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < hash_.size(); ++i) {
        std::size_t s = hash_[i] & mask;
        while (slots[s] != 0) s = (s + 1) & mask;
        slots[s] = static_cast<std::uint32_t>(i + 1);
    }
    slots_ = std::move(slots);
}

std::uint32_t SharedStrings::Intern(std::u16string_view text) {
    scratch_.clear();
    AppendStoredString(scratch_, text);
    const std::uint32_t h = HashOf(scratch_);
    if ((start_.size() + 1) * 2 > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = h & mask;
    for (; slots_[s] != 0; s = (s + 1) & mask) {
        const std::uint32_t i = slots_[s] - 1;
        if (hash_[i] != h) continue;
        const auto stored = Stored(i);
        if (std::equal(stored.begin(), stored.end(), scratch_.begin(), scratch_.end())) return i;
    }
    if (start_.size() >= 0xFFFFFFFEu) throw std::length_error("The workbook holds too many different texts.");
    const auto index = static_cast<std::uint32_t>(start_.size());
    start_.push_back(bytes_.size());
    hash_.push_back(h);
    bytes_.insert(bytes_.end(), scratch_.begin(), scratch_.end());
    slots_[s] = index + 1;
    return index;
}

}  // namespace qelm
