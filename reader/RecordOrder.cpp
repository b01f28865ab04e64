#include "RecordOrder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>

#include "AnsiText.h"
#include "Database.h"
#include "RecordWalker.h"
#include "TypedValues.h"

namespace qelm {

namespace {

using detail::FieldPlan;
using detail::LongText;

// How often (in records) the key pass tells its progress.
constexpr std::uint64_t ProgressStep = 1 << 16;
// The key pass is about this share of the whole sort.
constexpr double KeyPassShare = 0.6;
// Characters (bytes, for raw data) a text's first key holds.
constexpr std::size_t KeyChars = 8;
// The same for UTF-8 texts, whose primary weights take 21 bits each.
constexpr std::size_t Utf8KeyChars = 3;
constexpr unsigned Utf8WeightBits = 21;

enum class Mode { Number, Text, Bytes };

Mode ModeOf(const std::vector<FieldPlan>& plans, std::size_t field) {
    if (field >= plans.size()) return Mode::Bytes;  // the trailer
    switch (plans[field].kind) {
        case FieldPlan::Kind::Number:
        case FieldPlan::Kind::Int:
        case FieldPlan::Kind::DateTime: return Mode::Number;
        case FieldPlan::Kind::Raw: return Mode::Bytes;
        default: return Mode::Text;
    }
}

// One field of each record, as the grid shows it: a number key, or the
// Windows-1251 text (made exactly as the grid makes it), or the raw bytes.
class FieldKey {
public:
    // Field `field` of `fieldCount`; the field count stands for the trailer.
    // Texts as the grid makes them in `mode`.
    FieldKey(std::size_t field, std::size_t fieldCount, TextMode mode)
        : field_(field), trailer_(field == fieldCount), unicode_(mode == TextMode::Unicode) {}

    std::uint64_t number = 0;
    std::string text;
    Bytes bytes;

    void Number(std::size_t i, std::optional<std::uint64_t> v) {
        if (i == field_) number = v ? *v + 1 : 0;
    }
    void Int(std::size_t i, std::optional<std::uint64_t> v) {
        if (i == field_) number = !v ? 0 : *v == 0xFFFFFFFFu ? 1 : *v + 2;
    }
    void DateTime(std::size_t i, std::optional<std::int64_t> v, bool inRange) {
        // Signed to unsigned keeping the order; an in-range moment is never
        // the smallest value, which would collide with an empty cell.
        if (i == field_) number = v && inRange ? static_cast<std::uint64_t>(*v) ^ (std::uint64_t{1} << 63) : 0;
    }
    void Char(std::size_t i, Bytes b) {
        if (i != field_) return;
        if (unicode_) {
            detail::AssignText(text, detail::CharTextRoom(b), [&](char* out) { return detail::WriteCharText(b, out); });
            return;
        }
        text.clear();
        SkipZeros(b);
    }
    void Wide(std::size_t i, Bytes head, LongText state, Bytes longUnits) {
        if (i != field_) return;
        if (unicode_) {
            detail::AssignText(text, detail::WideTextRoom(head, longUnits),
                               [&](char* out) { return detail::WriteWideText(head, state, longUnits, out); });
            return;
        }
        text.clear();
        AppendWideUnitsAsAnsi(text, head);
        if (state == LongText::Found) AppendWideUnitsAsAnsi(text, longUnits);
        else if (state == LongText::NotFound) text += NotFoundText;
    }
    // The stored bytes and the long text joined, zeros left out, then taken
    // from UTF-8 as a whole.
    void Var(std::size_t i, Bytes head, LongText state, Bytes longBytes) {
        if (i != field_) return;
        if (unicode_) {
            detail::AssignText(text, detail::VarTextRoom(head, longBytes),
                               [&](char* out) { return detail::WriteVarText(head, state, longBytes, out); });
            return;
        }
        text.clear();
        unsigned any = SkipZeros(head);
        if (state == LongText::Found) any |= SkipZeros(longBytes);
        else if (state == LongText::NotFound) text += NotFoundText;
        if (any < 0x80) return;
        scratch_.swap(text);
        Utf8ToAnsiInto(scratch_, text);
    }
    void Raw(std::size_t i, Bytes b) {
        if (i == field_) bytes = b;
    }
    void Missing(std::size_t i) {
        if (i != field_) return;
        number = 0;
        text.clear();
        bytes = {};
    }
    void Trailer(std::optional<Bytes> b) {
        if (trailer_) bytes = b.value_or(Bytes{});
    }

private:
    // Appends the bytes with zeros left out; returns their OR.
    unsigned SkipZeros(Bytes b) { return detail::AppendSkipZeros(text, b); }

    std::size_t field_;
    bool trailer_;
    bool unicode_;
    std::string scratch_;
};

struct NumberEntry {
    std::uint64_t key;
    std::uint32_t record;
};

// A text or run of bytes: the first key holds its first characters' weights
// (bytes), packed so that comparing keys compares those starts. A short one
// (all of it in the first key) carries its case weights (its length) in the
// second; a long one the place where its whole text is kept.
struct TextEntry {
    std::uint64_t first;
    std::uint64_t second;
    std::uint32_t record;
    bool isLong;
};

class TextKeys {
public:
    TextKeys(Mode mode, const TextCollation& collation, TextMode textMode)
        : mode_(mode), collation_(collation), textMode_(mode == Mode::Text ? textMode : TextMode::Ansi) {}

    TextEntry Make(std::string_view s, std::uint32_t record) {
        TextEntry e{0, 0, record, false};
        std::size_t n = 0;
        if (textMode_ == TextMode::Unicode) {
            for (std::size_t i = 0; i < s.size();) {
                const TextCollation::Weight w = collation_.WeightAt(s, i);
                if (w.Primary == 0) continue;
                if (n == Utf8KeyChars) {
                    e.isLong = true;
                    break;
                }
                e.first = (e.first << Utf8WeightBits) | w.Primary;
                e.second = (e.second << 8) | w.Case;
                ++n;
            }
            if (!e.isLong) {
                e.first <<= Utf8WeightBits * (Utf8KeyChars - n);
                e.second <<= 8 * (Utf8KeyChars - n);
            }
        } else if (mode_ == Mode::Bytes) {
            for (; n < s.size() && n < KeyChars; ++n) e.first = (e.first << 8) | static_cast<std::uint8_t>(s[n]);
            e.first = PadKey(e.first, n);
            e.second = s.size();
            e.isLong = s.size() > KeyChars;
        } else {
            for (const char ch : s) {
                const std::uint8_t w = collation_.Primary[static_cast<std::uint8_t>(ch)];
                if (w == 0) continue;
                if (n == KeyChars) {
                    e.isLong = true;
                    break;
                }
                e.first = (e.first << 8) | w;
                e.second = (e.second << 8) | collation_.Case[static_cast<std::uint8_t>(ch)];
                ++n;
            }
            if (!e.isLong) {
                e.first = PadKey(e.first, n);
                e.second = PadKey(e.second, n);
            }
        }
        if (e.isLong) e.second = Keep(s);
        return e;
    }

    // Whether `a` orders before `b` by their keys alone, long texts with the
    // same start taken as equal (`descending` turns the keys round but not
    // the stored order of equal ones).
    static bool KeyLess(const TextEntry& a, const TextEntry& b, bool descending) {
        const int c = KeyCompare(a, b);
        if (c != 0) return descending ? c > 0 : c < 0;
        return a.record < b.record;
    }
    // The same for long texts of the same start, by their whole texts.
    bool LongLess(const TextEntry& a, const TextEntry& b, bool descending) const {
        const std::string_view x = Long(a.second), y = Long(b.second);
        const int c = x == y ? 0 : mode_ == Mode::Bytes ? x.compare(y) : collation_.Compare(x, y, textMode_);
        if (c != 0) return descending ? c > 0 : c < 0;
        return a.record < b.record;
    }
    // Whether `a` and `b` are long texts that only their whole texts order.
    static bool SameLongStart(const TextEntry& a, const TextEntry& b) { return a.isLong && b.isLong && a.first == b.first; }

private:
    // A key of `n` bytes moved to the top, zeros after it (no shift for an
    // empty key: a shift by 64 is undefined).
    static std::uint64_t PadKey(std::uint64_t key, std::size_t n) {
        return n == 0 ? 0 : key << (8 * (KeyChars - n));
    }
    static int KeyCompare(const TextEntry& a, const TextEntry& b) {
        if (a.first != b.first) return a.first < b.first ? -1 : 1;
        if (a.isLong != b.isLong) return a.isLong ? 1 : -1;  // the same start, the short one ends there
        if (!a.isLong && a.second != b.second) return a.second < b.second ? -1 : 1;
        return 0;
    }
    // Long texts are kept in blocks that never move (no copying as they
    // grow), each text as its length and its bytes; a text's place is its
    // block and its offset in it.
    static constexpr unsigned BlockBits = 20;
    std::uint64_t Keep(std::string_view s) {
        const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(s.size(), UINT32_MAX));
        const std::size_t need = sizeof length + length;
        if (blocks_.empty() || blockUsed_ + need > blockSize_) {
            blockSize_ = std::max(need, std::size_t{1} << BlockBits);
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
            blockUsed_ = 0;
        }
        char* at = blocks_.back().get() + blockUsed_;
        std::memcpy(at, &length, sizeof length);
        std::memcpy(at + sizeof length, s.data(), length);
        const std::uint64_t place = (std::uint64_t{blocks_.size() - 1} << BlockBits) | blockUsed_;
        blockUsed_ += need;
        return place;
    }
    std::string_view Long(std::uint64_t place) const {
        const char* at = blocks_[static_cast<std::size_t>(place >> BlockBits)].get() + (place & ((1u << BlockBits) - 1));
        std::uint32_t length;
        std::memcpy(&length, at, sizeof length);
        return std::string_view(at + sizeof length, length);
    }

    Mode mode_;
    const TextCollation& collation_;
    TextMode textMode_;  // Ansi for raw bytes
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockSize_ = 0;
    std::size_t blockUsed_ = 0;
};

// A whole number in decimal, as the grid writes one.
std::optional<std::uint64_t> ReadNumber(std::string_view s) {
    if (s.empty() || s.size() > 19) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v;
}

// Hexadecimal digits in pairs, as the grid writes bytes.
std::optional<std::string> ReadHex(std::string_view s) {
    if (s.size() % 2 != 0) return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string bytes;
    for (std::size_t i = 0; i < s.size(); i += 2) {
        const int hi = digit(s[i]), lo = digit(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    return bytes;
}

// The key an edited cell of a number column sorts by, as the walk makes it
// (see FieldKey); none for a text that reads as no value of the column.
std::optional<std::uint64_t> EditedNumberKey(FieldPlan::Kind kind, std::string_view text) {
    if (text.empty()) return 0;
    if (kind == FieldPlan::Kind::DateTime) return std::nullopt;  // written in the locale's format
    if (kind == FieldPlan::Kind::Int && text == NullText) return 1;
    const std::optional<std::uint64_t> v = ReadNumber(text);
    if (!v || *v > std::numeric_limits<std::uint64_t>::max() - 2) return std::nullopt;
    return kind == FieldPlan::Kind::Int ? *v + 2 : *v + 1;
}

// Edited texts that read as no value of their column: they follow every
// value (come before them, descending), ordered by the collation.
class ApartTexts {
public:
    ApartTexts(const TextCollation& collation, TextMode mode) : collation_(collation), mode_(mode) {}
    void Add(std::string text, std::uint32_t record) { texts_.emplace_back(std::move(text), record); }
    // Puts them into `order` around the sorted values.
    void Place(std::vector<std::uint32_t>& order, bool descending) {
        if (texts_.empty()) return;
        std::sort(texts_.begin(), texts_.end(), [&](const auto& a, const auto& b) {
            const int c = collation_.Compare(a.first, b.first, mode_);
            if (c != 0) return descending ? c > 0 : c < 0;
            return a.second < b.second;
        });
        std::vector<std::uint32_t> records;
        for (const auto& t : texts_) records.push_back(t.second);
        order.insert(descending ? order.begin() : order.end(), records.begin(), records.end());
    }

private:
    const TextCollation& collation_;
    TextMode mode_;
    std::vector<std::pair<std::string, std::uint32_t>> texts_;
};

}  // namespace

std::optional<std::vector<std::uint32_t>> SortRecordsByColumn(const Database& db, const Table& table,
                                                              std::size_t column, bool descending,
                                                              const TextCollation& collation,
                                                              const SortProgress& progress,
                                                              const EditedTexts& edits, TextMode textMode,
                                                              std::span<const RecoveredLocator> recovered) {
    const std::uint64_t live = CountRecords(db, table);
    const std::uint64_t count = live + recovered.size();
    if (count > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("Too many records to sort");
    std::vector<std::uint32_t> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    const std::size_t fieldCount = table.Fields.size();
    if (column == 0 || column > fieldCount + 1 || count == 0) {
        if (descending && column == 0) {
            // The live records, then the recovered ones, each part reversed.
            std::reverse(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(live));
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(live), order.end());
        }
        return order;
    }
    const std::size_t field = column - 1;
    // Asked for when the caller stops the sort: the key pass ends at the
    // record, and no sort follows.
    std::stop_source stopped;
    const auto tell = [&](double done) {
        if (!stopped.stop_requested() && progress && !progress(done)) stopped.request_stop();
        return !stopped.stop_requested();
    };

    const AnomalySink noAnomaly;
    detail::RecordWalker walker(db, table, noAnomaly);
    const std::vector<FieldPlan> plans = detail::PlanFields(table);
    const Mode mode = ModeOf(plans, field);
    FieldKey key(field, fieldCount, textMode);
    const std::stop_token stop = stopped.get_token();
    const auto edited = [&](std::uint64_t number) -> const std::string* {
        if (edits.empty()) return nullptr;
        const auto it = edits.find(static_cast<std::uint32_t>(number - 1));
        return it != edits.end() ? &it->second : nullptr;
    };
    // The records one walk visits (numbered from 1, live and recovered
    // alike), in the column's order, into `part`.
    const auto sortPart = [&](auto&& walk, std::size_t size, std::vector<std::uint32_t>& part) {
        ApartTexts apart(collation, textMode);
        if (mode == Mode::Number) {
            std::vector<NumberEntry> entries;
            entries.reserve(size);
            walk([&](std::uint64_t number) {
                const auto record = static_cast<std::uint32_t>(number - 1);
                if (const std::string* text = edited(number)) {
                    const std::optional<std::uint64_t> k = EditedNumberKey(plans[field].kind, *text);
                    if (!k) {
                        apart.Add(*text, record);
                        return;
                    }
                    entries.push_back({*k, record});
                } else {
                    entries.push_back({key.number, record});
                }
                if (number % ProgressStep == 0) tell(KeyPassShare * static_cast<double>(number) / static_cast<double>(count));
            });
            if (!tell(KeyPassShare)) return false;
            std::sort(entries.begin(), entries.end(), [descending](const NumberEntry& a, const NumberEntry& b) {
                if (a.key != b.key) return descending ? a.key > b.key : a.key < b.key;
                return a.record < b.record;
            });
            part.resize(entries.size());
            for (std::size_t k = 0; k < entries.size(); ++k) part[k] = entries[k].record;
            apart.Place(part, descending);
        } else {
            std::vector<TextEntry> entries;
            entries.reserve(size);
            TextKeys keys(mode, collation, textMode);
            std::optional<std::string> editedBytes;
            walk([&](std::uint64_t number) {
                const auto record = static_cast<std::uint32_t>(number - 1);
                std::string_view s = mode == Mode::Bytes
                    ? std::string_view(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size())
                    : std::string_view(key.text);
                if (const std::string* text = edited(number)) {
                    s = *text;
                    if (mode == Mode::Bytes) {
                        editedBytes = ReadHex(*text);
                        if (!editedBytes) {
                            apart.Add(*text, record);
                            return;
                        }
                        s = *editedBytes;
                    }
                }
                entries.push_back(keys.Make(s, record));
                if (number % ProgressStep == 0) tell(KeyPassShare * static_cast<double>(number) / static_cast<double>(count));
            });
            if (!tell(KeyPassShare)) return false;
            // By the keys, then each run of long texts with the same start by
            // the whole texts: in the first sort no text is read, and a run
            // of one text repeated (common) is found in order already.
            std::sort(entries.begin(), entries.end(),
                      [&](const TextEntry& a, const TextEntry& b) { return TextKeys::KeyLess(a, b, descending); });
            const auto longLess = [&](const TextEntry& a, const TextEntry& b) { return keys.LongLess(a, b, descending); };
            for (auto run = entries.begin(); run != entries.end();) {
                auto end = run + 1;
                while (end != entries.end() && TextKeys::SameLongStart(*run, *end)) ++end;
                if (end - run > 1 && !std::is_sorted(run, end, longLess)) std::sort(run, end, longLess);
                run = end;
            }
            part.resize(entries.size());
            for (std::size_t k = 0; k < entries.size(); ++k) part[k] = entries[k].record;
            apart.Place(part, descending);
        }
        return true;
    };
    if (!sortPart([&](auto&& done) { walker.WalkTable(key, done, stop); }, static_cast<std::size_t>(live), order))
        return std::nullopt;
    if (!recovered.empty()) {
        std::vector<std::uint32_t> after;
        const auto walkRecovered = [&](auto&& done) {
            for (std::size_t k = 0; k < recovered.size() && !stop.stop_requested(); ++k)
                walker.WalkPage(recovered[k].Page, recovered[k].Slot, std::int64_t{recovered[k].Slot} + 1, live + k + 1,
                                key, done);
        };
        if (!sortPart(walkRecovered, recovered.size(), after)) return std::nullopt;
        order.insert(order.end(), after.begin(), after.end());
    }
    if (!tell(1.0)) return std::nullopt;
    return order;
}

}  // namespace qelm
