#pragma once
// Checked little-endian reads over a span of page bytes. Every read states
// its offset and width; a read that would leave the span yields nothing
// (ReadUnsignedLE) or throws (the loads), so no stored value can make the
// reader touch memory outside the page.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>

namespace qelm {

using Bytes = std::span<const std::uint8_t>;

// True when [off, off + len) lies within a span of `size` bytes. Written so
// that no addition can overflow.
constexpr bool InBounds(std::size_t size, std::size_t off, std::size_t len) {
    return off <= size && len <= size - off;
}

// The part of `bytes` from `off` on, at most `len` bytes long: the bytes of
// the extent that lie within the span (empty when `off` is past the end).
inline Bytes ClampedSubspan(Bytes bytes, std::int64_t off, std::int64_t len) {
    if (off < 0 || len <= 0 || static_cast<std::uint64_t>(off) >= bytes.size()) return {};
    const std::size_t start = static_cast<std::size_t>(off);
    const std::size_t avail = bytes.size() - start;
    const std::size_t take = static_cast<std::uint64_t>(len) < avail ? static_cast<std::size_t>(len) : avail;
    return bytes.subspan(start, take);
}

// Unsigned little-endian value of `width` (1 to 8) bytes at `off`.
inline std::optional<std::uint64_t> ReadUnsignedLE(Bytes bytes, std::size_t off, std::size_t width) {
    if (!InBounds(bytes.size(), off, width)) return std::nullopt;
    std::uint64_t v = 0;
    for (std::size_t i = width; i-- > 0;) v = (v << 8) | bytes[off + i];
    return v;
}

// A load at an offset its caller has checked (or a fixed one inside a
// structure of known size): one that would leave the span is a fault of the
// program, thrown as such, never a value that could pass for stored data.
inline std::uint64_t LoadChecked(Bytes bytes, std::size_t off, std::size_t width) {
    const std::optional<std::uint64_t> v = ReadUnsignedLE(bytes, off, width);
    if (!v) throw std::out_of_range("A read past the end of the bytes.");
    return *v;
}
inline std::uint16_t LoadU16(Bytes bytes, std::size_t off) { return static_cast<std::uint16_t>(LoadChecked(bytes, off, 2)); }
inline std::uint32_t LoadU32(Bytes bytes, std::size_t off) { return static_cast<std::uint32_t>(LoadChecked(bytes, off, 4)); }
inline std::int16_t LoadI16(Bytes bytes, std::size_t off) { return static_cast<std::int16_t>(LoadU16(bytes, off)); }
inline std::int32_t LoadI32(Bytes bytes, std::size_t off) { return static_cast<std::int32_t>(LoadU32(bytes, off)); }

}  // namespace qelm
