/*
 * Provides ANSI versions of the Windows version-query calls on top of an ELF section.
 * GetFileVersionInfoSizeA and GetFileVersionInfoA read the version section from the file. The
 * buffer they size and fill holds the block, padded to 4 bytes, followed by an equally long area
 * where each text value is repeated in the ANSI code page at the same offset. VerQueryValueA walks
 * a backslash-separated path of keys from the root, matching ASCII letters without regard to case,
 * and returns a pointer into either the block or the ANSI area. ReadNode clips every offset to its
 * parent's end.
 */
#include "VersionFunctions.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "ElfSection.h"

namespace qelm::version {

namespace {

constexpr std::size_t NodeHeaderSize = 6;  // wLength, wValueLength, wType
constexpr std::uint16_t TextNode = 1;
// The block has four levels; deeper nesting is not looked into.
constexpr int MaxDepth = 8;

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
constexpr std::size_t Align4(std::size_t off) { return (off + 3) & ~std::size_t{3}; }

// One node of the block, its extent checked against its parent's.
struct NodeView {
    std::size_t Start = 0;
    std::size_t End = 0;  // Start + wLength
    std::size_t ValueOffset = 0;
    // This is the declared size clipped to the node's end. For text the declared size is twice
    // ValueLength; for binary it is ValueLength itself.
    std::size_t ValueBytes = 0;   // of the value within the node
    std::uint16_t ValueLength = 0;  // as stored: units for text, bytes for binary
    std::uint16_t Type = 0;
    std::size_t ChildrenOffset = 0;
    std::u16string Key;
};

// The header and the whole wLength must lie below `limit`. A key with no zero terminator before
// the node's end makes the node unreadable.
std::optional<NodeView> ReadNode(Bytes block, std::size_t start, std::size_t limit) {
    if (!InBounds(limit, start, NodeHeaderSize)) return std::nullopt;
    NodeView n;
    n.Start = start;
    const std::size_t length = LoadU16(block, start);
    if (length < NodeHeaderSize || !InBounds(limit, start, length)) return std::nullopt;
    n.End = start + length;
    n.ValueLength = LoadU16(block, start + 2);
    n.Type = LoadU16(block, start + 4);
    std::size_t at = start + NodeHeaderSize;
    for (;; at += 2) {
        if (!InBounds(n.End, at, 2)) return std::nullopt;
        const char16_t u = LoadU16(block, at);
        if (u == 0) break;
        n.Key += u;
    }
    // The offsets after the key are aligned and then clipped to End, so a short node gets an empty
    // value and no children. Example: the key "Translation" (11 units) at start 0 has its zero at
    // 28, so the value begins at Align4(30) = 32.
    n.ValueOffset = std::min(Align4(at + 2), n.End);
    const std::size_t declared = n.Type == TextNode ? std::size_t{n.ValueLength} * 2 : n.ValueLength;
    n.ValueBytes = std::min(declared, n.End - n.ValueOffset);
    n.ChildrenOffset = std::min(Align4(n.ValueOffset + n.ValueBytes), n.End);
    return n;
}

// Calls `visit` for each child of `parent` that reads as a whole node.
template <typename Visit>
void ForEachChild(Bytes block, const NodeView& parent, Visit visit) {
    std::size_t at = parent.ChildrenOffset;
    // Children sit at 4-byte boundaries. The first unreadable child, or a false from `visit`, ends
    // the walk, so later siblings are never seen.
    while (InBounds(parent.End, at, NodeHeaderSize)) {
        const auto child = ReadNode(block, at, parent.End);
        if (!child) return;
        if (!visit(*child)) return;
        at = Align4(child->End);
    }
}

// Only a to z are upper-cased; every other unit, including non-ASCII letters, must match exactly.
char16_t FoldAscii(char16_t u) { return u >= u'a' && u <= u'z' ? char16_t(u - u'a' + u'A') : u; }

bool SameKey(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

// The block's own length, from its first word; 0 when not plausible.
std::size_t BlockLength(Bytes block) {
    if (block.size() < NodeHeaderSize) return 0;
    const std::size_t length = LoadU16(block, 0);
    // A first word below the header size, or larger than the section, marks the block as unusable.
    return length >= NodeHeaderSize && length <= block.size() ? length : 0;
}

void WriteAnsiCopies(Bytes block, const NodeView& node, std::span<std::uint8_t> copies, int depth) {
    if (node.Type == TextNode && node.ValueLength > 0) {
        // Room for one byte per stored unit; the last is kept for the zero.
        const std::size_t units = node.ValueBytes / 2;
        std::size_t written = 0;
        // At most units - 1 characters are copied, so the value's last byte is left for the
        // terminator; a zero unit ends the copy early. Example: a ValueBytes of 16 gives 8 units
        // and up to 7 characters.
        for (; written + 1 < units; ++written) {
            const char16_t u = LoadU16(block, node.ValueOffset + 2 * written);
            if (u == 0) break;
            // The copy sits in the second area at the same offset the UTF-16 value has in the
            // block.
            copies[node.ValueOffset + written] = static_cast<std::uint8_t>(AnsiCharFromUnicode(u));
        }
        if (units > 0) copies[node.ValueOffset + written] = 0;
    }
    // Recursion stops here, so nodes nested deeper than MaxDepth get no ANSI copy.
    if (depth >= MaxDepth) return;
    ForEachChild(block, node, [&](const NodeView& child) {
        WriteAnsiCopies(block, child, copies, depth + 1);
        return true;
    });
}

}  // namespace

std::uint32_t VersionBufferSize(Bytes block) {
    const std::size_t length = BlockLength(block);
    // Twice the aligned length holds the block and the ANSI area: a length of 130 asks for 264
    // bytes.
    return length == 0 ? 0 : static_cast<std::uint32_t>(2 * Align4(length));
}

bool FillVersionBuffer(Bytes block, std::span<std::uint8_t> buffer) {
    const std::uint32_t needed = VersionBufferSize(block);
    if (needed == 0 || buffer.size() < needed) return false;
    const std::size_t length = BlockLength(block);
    // The buffer is zeroed first, so the padding and any value without a copy read as zeros.
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    std::copy_n(block.begin(), length, buffer.begin());
    const Bytes own(buffer.data(), length);
    const auto root = ReadNode(own, 0, length);
    // An unreadable root still keeps the raw copy and returns true; only the ANSI area stays zero.
    if (root) WriteAnsiCopies(own, *root, buffer.subspan(Align4(length), Align4(length)), 0);
    return true;
}

std::uint32_t GetFileVersionInfoSizeA(const char* fileName, std::uint32_t* handle) {
    if (handle) *handle = 0;
    if (!fileName) return 0;
    const auto section = ReadElfSection(fileName, VersionSectionName);
    return section ? VersionBufferSize(*section) : 0;
}

bool GetFileVersionInfoA(const char* fileName, std::uint32_t, std::uint32_t size, void* data) {
    if (!fileName || !data) return false;
    const auto section = ReadElfSection(fileName, VersionSectionName);
    // A buffer smaller than VersionBufferSize makes FillVersionBuffer return false.
    return section && FillVersionBuffer(*section, std::span(static_cast<std::uint8_t*>(data), size));
}

bool VerQueryValueA(const void* block, const char* subBlock, const void** buffer, std::uint32_t* len) {
    if (!block || !subBlock || !buffer) return false;
    const auto* base = static_cast<const std::uint8_t*>(block);
    // The buffer was filled by GetFileVersionInfoA: its first word is the
    // block's length and the ANSI copies follow the aligned block.
    const std::size_t length = std::size_t{base[0]} | std::size_t{base[1]} << 8;
    // The code goes on to read up to twice Align4(length) bytes, as a successful
    // GetFileVersionInfoA provides.
    if (length < NodeHeaderSize) return false;
    const Bytes own(base, length);
    auto node = ReadNode(own, 0, length);
    if (!node) return false;

    const std::string_view path(subBlock);
    std::size_t pos = 0;
    int depth = 0;
    while (pos < path.size()) {
        // Leading, repeated and trailing backslashes are skipped, so "\" and "" both end at the
        // root and return its 52-byte fixed part.
        if (path[pos] == '\\') {
            ++pos;
            continue;
        }
        // When there is no further backslash, find returns npos, and min clips it to the end of
        // the path.
        const std::size_t end = std::min(path.find('\\', pos), path.size());
        const std::u16string key = AnsiToUtf16(path.substr(pos, end - pos));
        pos = end;
        // Each key goes down one level, so a path with more than MaxDepth keys fails.
        if (++depth > MaxDepth) return false;
        std::optional<NodeView> found;
        ForEachChild(own, *node, [&](const NodeView& child) {
            // The first matching child wins, because returning !found stops the walk there.
            if (SameKey(child.Key, key)) found = child;
            return !found;
        });
        if (!found) return false;
        node = found;
    }
    if (node->Type == TextNode && node->ValueBytes < 2) {
        // No stored unit, not even the terminating zero: an empty text.
        static constexpr char Empty[] = "";
        *buffer = Empty;
        if (len) *len = 0;
    } else if (node->Type == TextNode) {
        *buffer = base + Align4(length) + node->ValueOffset;
        if (len) *len = node->ValueBytes / 2;
    } else {
        *buffer = base + node->ValueOffset;
        // Binary values point into the block itself, and len is in bytes, such as 4 for each
        // translation pair.
        if (len) *len = static_cast<std::uint32_t>(node->ValueBytes);
    }
    return true;
}

}  // namespace qelm::version
