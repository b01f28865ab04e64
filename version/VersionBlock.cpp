/*
 * Builds the binary version-resource block from a VersionResource and supplies the program's own
 * resource values. BlockWriter appends little-endian 16- and 32-bit words to one growing byte
 * vector. Its Node method writes a header with placeholder lengths, runs a value callback and then
 * a children callback, and patches the two length words once the node's extent is known.
 * BuildVersionBlock nests Node calls to form the root, the string table and the translation list.
 * Nodes are therefore written depth first, and each parent's length covers all of its children.
 */
#include "VersionBlock.h"

#include <stdexcept>

#include "AnsiText.h"

namespace qelm::version {

namespace {

// These two doublewords are written ahead of the 11 fields of FixedFileInfo, which together make
// the 13 doublewords of the root's value.
constexpr std::uint32_t FixedInfoSignature = 0xFEEF04BD;
constexpr std::uint32_t FixedInfoStrucVersion = 0x00010000;
// Stored in wType. Binary values count their length in bytes and text values count it in 16-bit
// units, as the two value callbacks below return.
constexpr std::uint16_t BinaryNode = 0;
constexpr std::uint16_t TextNode = 1;

class BlockWriter {
public:
    std::vector<std::uint8_t> Bytes;

    // The low byte goes first, so 0x1234 is stored as 34 12.
    void PutU16(std::uint16_t v) {
        Bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        Bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void PutU32(std::uint32_t v) {
        PutU16(static_cast<std::uint16_t>(v & 0xFFFF));
        PutU16(static_cast<std::uint16_t>(v >> 16));
    }
    // Each unit becomes one word, followed by a zero terminator, so u"Ab" takes 6 bytes.
    void PutText(const std::u16string& text) {
        for (char16_t u : text) PutU16(u);
        PutU16(0);
    }
    // Zero padding up to the next 32-bit boundary of the block.
    void Align() {
        while (Bytes.size() % 4 != 0) Bytes.push_back(0);
    }
    // Overwrites bytes already written to patch a node's placeholder lengths, so `at + 1` must be
    // below the current size.
    void SetU16(std::size_t at, std::uint16_t v) {
        Bytes[at] = static_cast<std::uint8_t>(v & 0xFF);
        Bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }

    // Writes one node: the header, the key and padding, then `value` (which
    // writes the value and returns wValueLength), then `children`. The
    // node's length ends at its last byte, without the padding that
    // aligns whatever follows it.
    template <typename Value, typename Children>
    void Node(const std::u16string& key, std::uint16_t type, Value value, Children children) {
        // Padding goes before the node rather than after the previous one, so it is not counted in
        // the previous sibling's length.
        Align();
        const std::size_t start = Bytes.size();
        // Placeholders for wLength and wValueLength, patched once the extent and the value length
        // are known.
        PutU16(0);
        PutU16(0);
        PutU16(type);
        PutText(key);
        Align();
        // The value must come before the children, because children start at the aligned end of
        // the value.
        const std::uint16_t valueLength = value();
        children();
        // This is measured after the children are written, so a parent's length includes every
        // nested node and the padding between them.
        const std::size_t length = Bytes.size() - start;
        if (length > 0xFFFF) throw std::length_error("version block node longer than 65535 bytes");
        SetU16(start, static_cast<std::uint16_t>(length));
        SetU16(start + 2, valueLength);
    }
};

}  // namespace

VersionResource ProgramVersionResource() {
    VersionResource r;
    // Each 32-bit half holds two 16-bit parts of the version, major first.
    r.Fixed.FileVersionMS = (std::uint32_t{QELM_VERSION_MAJOR} << 16) | QELM_VERSION_MINOR;
    r.Fixed.FileVersionLS = (std::uint32_t{QELM_VERSION_PATCH} << 16) | QELM_VERSION_TWEAK;
    r.Fixed.ProductVersionMS = r.Fixed.FileVersionMS;
    r.Fixed.ProductVersionLS = r.Fixed.FileVersionLS;
    // The mask marks the low six flag bits as meaningful; with FileFlags at 0, none of them is
    // set.
    r.Fixed.FileFlagsMask = 0x3F;
    r.Fixed.FileFlags = 0;
    r.Fixed.FileOS = 0x4;    // 32-bit Windows
    r.Fixed.FileType = 0x1;  // application
    // The key's digits repeat the single translation pair below: language 0x0419 followed by code
    // page 0x04E3, which is 1251.
    r.TableKey = "041904E3";
    r.Strings = {
        {"CompanyName", ""},
        {"FileDescription", ""},
        {"FileVersion", QELM_VERSION_TEXT},
        {"InternalName", ""},
        {"LegalCopyright", ""},
        {"LegalTrademarks", ""},
        {"OriginalFilename", ""},
        {"ProductName", "qelm_data.00 Viewer"},
        {"ProductVersion", "1.0.0.0"},
        {"Comments", ""},
    };
    r.Translations = {{0x0419, 0x04E3}};  // Russian, code page 1251
    return r;
}

std::vector<std::uint8_t> BuildVersionBlock(const VersionResource& resource) {
    BlockWriter w;
    // `none` writes no children, and `noValue` writes nothing and reports a value length of 0; the
    // pure container nodes use them.
    auto none = [] {};
    auto noValue = [] { return std::uint16_t{0}; };
    w.Node(
        u"VS_VERSION_INFO", BinaryNode,
        [&] {
            const FixedFileInfo& f = resource.Fixed;
            for (std::uint32_t v : {FixedInfoSignature, FixedInfoStrucVersion, f.FileVersionMS, f.FileVersionLS,
                                    f.ProductVersionMS, f.ProductVersionLS, f.FileFlagsMask, f.FileFlags, f.FileOS,
                                    f.FileType, f.FileSubtype, f.FileDateMS, f.FileDateLS})
                w.PutU32(v);
            // 13 doublewords of 4 bytes each give a wValueLength of 52 bytes for the root's binary
            // value.
            return std::uint16_t{13 * 4};
        },
        [&] {
            if (!resource.TableKey.empty()) {
                w.Node(u"StringFileInfo", TextNode, noValue, [&] {
                    w.Node(AnsiToUtf16(resource.TableKey), TextNode, noValue, [&] {
                        for (const auto& [name, text] : resource.Strings) {
                            const std::u16string value = AnsiToUtf16(text);
                            w.Node(
                                AnsiToUtf16(name), TextNode,
                                [&] {
                                    // Text values count in 16-bit units,
                                    // the terminating zero included.
                                    w.PutText(value);
                                    // The check runs after the write, but the exception leaves
                                    // BuildVersionBlock, so the partial bytes are never returned.
                                    if (value.size() + 1 > 0xFFFF)
                                        throw std::length_error("version string longer than 65534 units");
                                    return static_cast<std::uint16_t>(value.size() + 1);
                                },
                                none);
                        }
                    });
                });
            }
            if (!resource.Translations.empty()) {
                w.Node(u"VarFileInfo", TextNode, noValue, [&] {
                    w.Node(
                        u"Translation", BinaryNode,
                        [&] {
                            for (const auto& [language, codePage] : resource.Translations) {
                                w.PutU16(language);
                                w.PutU16(codePage);
                            }
                            // Each pair is two words, so one translation gives 4 bytes.
                            return static_cast<std::uint16_t>(resource.Translations.size() * 4);
                        },
                        none);
                });
            }
        });
    return std::move(w.Bytes);
}

}  // namespace qelm::version
