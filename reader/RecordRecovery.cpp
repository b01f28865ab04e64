#include "RecordRecovery.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Database.h"
#include "RecordWalker.h"
#include "TypedValues.h"

namespace qelm {

std::string_view RecoveryMethodName(RecoveryMethod method) {
    switch (method) {
        case RecoveryMethod::Slack: return "slack";
        case RecoveryMethod::EmptiedPage: return "emptied page";
        case RecoveryMethod::DroppedPage: return "dropped page";
    }
    return "";
}

std::string_view ConfidenceName(Confidence confidence) {
    switch (confidence) {
        case Confidence::High: return "high";
        case Confidence::Medium: return "medium";
        case Confidence::Low: return "low";
    }
    return "";
}

namespace {

using detail::FieldPlan;

constexpr std::int64_t Day = 86400;
constexpr std::int64_t Year = 365 * Day;
// Moments (seconds since 1970) no phone record holds: before 1900 or from 2100 on.
constexpr std::int64_t HardDateMin = -2208988800;
constexpr std::int64_t HardDateMax = 4102444800;
// Where a moment is expected when the table has no live value to compare
// with: 1990 to 2040.
constexpr std::int64_t SaneDateMin = 631152000;
constexpr std::int64_t SaneDateMax = 2208988800;
// Live records read to learn what a table's records look like, at most.
constexpr std::uint64_t SampleRecords = 4096;
// Fewer live records than this say too little for the range checks.
constexpr std::uint64_t MinProfile = 8;
// Zero bytes in a row beyond the live records' longest run that still pass.
constexpr std::size_t ZeroRunMargin = 4;
// The reason given first for a record of an emptied or dropped page that
// reads mostly as noise.
constexpr std::string_view NoisyPageReason = "most slots of the page read as noise; ";
// Slots of a dropped page tried with each table's layout.
constexpr int ProbeSlots = 12;

// Where a field's bytes lie in a record: every encoding takes a fixed count.
std::int64_t WidthOf(const FieldPlan& p) {
    switch (p.kind) {
        case FieldPlan::Kind::Number: return p.n;
        case FieldPlan::Kind::Int: return 4;
        case FieldPlan::Kind::DateTime: return p.skip + 8;
        case FieldPlan::Kind::Char: return std::max<std::int64_t>(p.n, 0);
        case FieldPlan::Kind::NChar: return std::max<std::int64_t>(2 * p.n, 0);
        case FieldPlan::Kind::VarChar:
        case FieldPlan::Kind::NVarChar: return p.n < 0 ? 0 : p.n + 1;
        case FieldPlan::Kind::Raw: return std::max<std::int64_t>(p.n, 0);
    }
    return 0;
}

// Kinds of characters, so that a text of a script the table never uses
// stands out (random bytes read as UTF-16 make CJK ideographs).
enum ScriptBit : std::uint32_t {
    Ascii = 1, Latin = 2, Cyrillic = 4, Cjk = 8, Symbols = 16, OtherBmp = 32, Astral = 64, PrivateUse = 128,
};

std::uint32_t ScriptOf(char32_t c) {
    if (c < 0x80) return Ascii;
    if (c < 0x370) return Latin;
    if (c < 0x530) return Cyrillic;  // Greek and Cyrillic
    if (c >= 0x2000 && c < 0x2C00) return Symbols;
    if ((c >= 0x2E80 && c < 0xA000) || (c >= 0xAC00 && c < 0xD7B0) || (c >= 0xF900 && c < 0xFB00) ||
        (c >= 0xFF00 && c < 0xFFF0))
        return Cjk;
    if (c >= 0xE000 && c < 0xF900) return PrivateUse;
    if (c >= 0x10000) return Astral;
    return OtherBmp;
}

struct TextFacts {
    bool clean = true;         // no control character, no replacement character, no noncharacter
    std::uint32_t scripts = 0;
};

// The decoder's texts are well-formed UTF-8.
TextFacts ScanText(std::string_view s) {
    TextFacts f;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t c;
        std::size_t n;
        if (b < 0x80) c = b, n = 1;
        else if (b < 0xE0) c = b & 0x1F, n = 2;
        else if (b < 0xF0) c = b & 0x0F, n = 3;
        else c = b & 0x07, n = 4;
        for (std::size_t k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        const bool control = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c < 0xA0);
        const bool impossible = c == 0xFFFD || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
        if (control || impossible) f.clean = false;
        f.scripts |= ScriptOf(c);
    }
    return f;
}

// The bytes of one field in a slot, as far as they lie in it.
Bytes FieldBytes(Bytes slot, std::int64_t offset, std::int64_t width) {
    return ClampedSubspan(slot, offset, width);
}

std::size_t LongestZeroRun(Bytes b) {
    std::size_t best = 0, run = 0;
    for (const std::uint8_t x : b) {
        run = x == 0 ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// Whether a value fits what the live values [lo, hi] allow: below by half
// their spread or half the least, above by half their spread or the whole
// greatest (numbers that count up go on past the live ones: the newest
// records are the ones deleted most often), whichever is more.
bool WithinWidened(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    const std::int64_t spread = (hi - lo) / 2;
    const std::int64_t below = std::max(spread, (lo < 0 ? -lo : lo) / 2) + 1;
    const std::int64_t above = std::max(spread, hi < 0 ? -hi : hi) + 1;
    return v >= lo - below && v <= hi + above;
}

bool AllZero(Bytes b) {
    return std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; });
}

bool OneByteRepeated(Bytes b) {
    return !b.empty() && std::all_of(b.begin(), b.end(), [&](std::uint8_t x) { return x == b[0]; });
}

// A text field whose bytes (or UTF-16 units) hold a zero and then something
// else again, or a varchar whose counted bytes hold a zero: what is left
// where the tail of an old text, or another record, shows through.
bool BrokenByZeros(const FieldPlan& p, Bytes field) {
    std::size_t unit = 1;
    Bytes area = field;
    switch (p.kind) {
        case FieldPlan::Kind::Char: break;
        case FieldPlan::Kind::NChar: unit = 2; break;
        case FieldPlan::Kind::VarChar: {
            // The length byte counts the text's bytes, and UTF-8 text has no
            // zero byte: a zero among them is what a later write left.
            if (field.empty()) return false;
            const std::uint8_t length = field.back();
            if (length == LongTextMarker) return false;
            const Bytes text = field.first(std::min<std::size_t>(length, field.size() - 1));
            return std::find(text.begin(), text.end(), std::uint8_t{0}) != text.end();
        }
        case FieldPlan::Kind::NVarChar: {
            if (field.empty() || field.back() == LongTextMarker) return false;
            unit = 2;
            area = field.subspan(p.ext ? 1 : 0, field.size() - 1);
            break;
        }
        default: return false;
    }
    bool zero = false;
    for (std::size_t i = 0; i + unit <= area.size(); i += unit) {
        const bool z = area[i] == 0 && (unit == 1 || area[i + 1] == 0);
        if (z) zero = true;
        else if (zero) return true;
    }
    return false;
}

std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

constexpr std::uint64_t K1 = 0xFF51AFD7ED558CCDULL, K2 = 0xC4CEB9FE1A85EC53ULL;

std::uint64_t Finish(std::uint64_t h) {
    h = (h ^ (h >> 33)) * K1;
    h = (h ^ (h >> 33)) * K2;
    return h ^ (h >> 33);
}

// A 64-bit hash of all of a record's bytes. Two lanes take 8 bytes each per
// step, so that their multiplications overlap. Equal bytes give equal
// hashes; wherever hashes are equal the bytes are compared.
std::uint64_t HashBytes(Bytes b) {
    const std::uint8_t* p = b.data();
    const std::size_t n = b.size();
    std::uint64_t x = 0x9E3779B97F4A7C15ULL ^ n, y = 0xD6E8FEB86659FD93ULL;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        x = std::rotl((x ^ Load64(p + i)) * K1, 29);
        y = std::rotl((y ^ Load64(p + i + 8)) * K2, 31);
    }
    if (n - i >= 8) {
        x = std::rotl((x ^ Load64(p + i)) * K1, 29);
        i += 8;
    }
    if (i < n) {
        // The last 1 to 7 bytes: as the end of the last 8 when there are 8.
        std::uint64_t w = 0;
        if (n >= 8) w = Load64(p + n - 8) >> (8 * (8 - (n - i)));
        else
            for (std::size_t k = n; k-- > i;) w = w << 8 | p[k];
        y = std::rotl((y ^ w) * K2, 31);
    }
    return Finish(x ^ std::rotl(y, 17));
}

// A cheaper hash of a few of a record's bytes: its first 8, 8 from its
// middle and its last 8 (all of them, when there are fewer than 24).
// Records equal byte for byte have the same; records that differ mostly
// differ there too (a record's running number, its trailer), and where they
// do not, the whole hash decides.
std::uint64_t QuickHash(Bytes b) {
    const std::size_t n = b.size();
    if (n < 24) return HashBytes(b);
    const std::uint8_t* p = b.data();
    return Finish((Load64(p) * K1) ^ std::rotl(Load64(p + n / 2 - 4) * K2, 21) ^ std::rotl(Load64(p + n - 8), 42) ^ n);
}

// A table's candidates by hash, for the search for copies among its live
// records (every live record is looked up, and the candidates are few). In
// front, a filter of one 64-bit word per quick hash with three of its bits
// set, about 16 bits a candidate, which almost every live record fails at
// one memory read; behind it, an open-addressing table of (whole hash,
// candidate) probed only on the filter's rare hits.
class CandidateHashes {
public:
    explicit CandidateHashes(std::size_t count) {
        std::size_t words = 128;
        while (words * 64 < 16 * count && words < (std::size_t{1} << 22)) words <<= 1;  // 32 MiB at most
        filter_.assign(words, 0);
        std::size_t slots = 16;
        while (slots < 2 * count) slots <<= 1;
        table_.assign(slots, Entry{});
    }

    const std::uint64_t* FilterWord(std::uint64_t quick) const { return &filter_[quick & (filter_.size() - 1)]; }
    bool MayHold(std::uint64_t quick) const { return (*FilterWord(quick) & Bits(quick)) == Bits(quick); }
    const void* Home(std::uint64_t hash) const { return &table_[HomeOf(hash)]; }

    void Add(std::uint64_t quick, std::uint64_t hash, std::size_t candidate) {
        filter_[quick & (filter_.size() - 1)] |= Bits(quick);
        std::size_t at = HomeOf(hash);
        while (table_[at].candidate != Empty) at = (at + 1) & (table_.size() - 1);
        table_[at] = {hash, candidate};
    }

    // Calls each(candidate) for every candidate added with this whole hash.
    template <typename Each>
    void ForEachWith(std::uint64_t hash, Each&& each) const {
        for (std::size_t at = HomeOf(hash); table_[at].candidate != Empty; at = (at + 1) & (table_.size() - 1))
            if (table_[at].hash == hash) each(table_[at].candidate);
    }

private:
    static constexpr std::size_t Empty = std::numeric_limits<std::size_t>::max();
    struct Entry {
        std::uint64_t hash = 0;
        std::size_t candidate = Empty;
    };
    // The filter's word comes from the quick hash's low bits, its three bits
    // from the high ones.
    static std::uint64_t Bits(std::uint64_t quick) {
        return std::uint64_t{1} << (quick >> 58) | std::uint64_t{1} << (quick >> 52 & 63) |
               std::uint64_t{1} << (quick >> 46 & 63);
    }
    std::size_t HomeOf(std::uint64_t hash) const { return static_cast<std::size_t>(hash) & (table_.size() - 1); }

    std::vector<std::uint64_t> filter_;
    std::vector<Entry> table_;
};

// What a table's live records look like, from a sample of them.
struct FieldProfile {
    std::uint64_t values = 0;  // numbers or moments seen
    std::int64_t min = std::numeric_limits<std::int64_t>::max();
    std::int64_t max = std::numeric_limits<std::int64_t>::min();
    std::uint64_t nulls = 0;
    std::uint64_t zeroMoments = 0;  // date-times of 0 or -1: "not set"
    std::uint64_t allZero = 0;      // records whose field bytes are all zero
    std::uint64_t brokenByZeros = 0;
};

struct Profile {
    std::uint64_t records = 0;
    std::vector<FieldProfile> fields;
    // Per trailer byte, the least and greatest value seen.
    std::array<std::uint8_t, RecordTrailerSize> trailerMin{}, trailerMax{};
    std::uint32_t scripts = 0;
    std::size_t zeroRun = 0;  // the longest run of zero bytes in a record
};

struct Slot {
    std::size_t page;
    std::int64_t index;
    RecoveryMethod method;
};

}  // namespace

struct RecordRecovery::Impl {
    struct TableState {
        std::unique_ptr<detail::RecordWalker> walker;
        std::unique_ptr<detail::TypedValues> values;
        std::vector<FieldPlan> plans;
        std::vector<std::int64_t> offsets, widths;
        std::int64_t stride = 0;
        std::int64_t span = 0;      // bytes the fields and the trailer take, within the stride
        std::int64_t trailerAt = 0;
        bool usable = false;        // a layout that can hold a record at all
        bool profiled = false;
        Profile profile;
        std::vector<std::size_t> dropped;  // dropped pages offered to the table, in file order
    };

    const Database& db;
    std::vector<TableState> tables;  // index-aligned with db.Tables
    bool anomaly = false;
    bool wantReasons = true;
    std::string anomalyName;
    AnomalySink anomalySink;

    explicit Impl(const Database& d) : db(d), tables(d.Tables.size()) {
        anomalySink = [this](const DecodeAnomaly& a) {
            if (!anomaly) anomalyName = std::string(AnomalyName(a.Kind));
            anomaly = true;
        };
        for (std::size_t t = 0; t < tables.size(); ++t) Layout(t);
        AssignDroppedPages();
    }

    std::size_t IndexOf(const Table& table) const {
        const auto i = static_cast<std::size_t>(&table - db.Tables.data());
        if (i >= db.Tables.size()) throw std::logic_error("The table is not one of the database's.");
        return i;
    }

    void Layout(std::size_t t) {
        TableState& s = tables[t];
        const Table& table = db.Tables[t];
        s.plans = detail::PlanFields(table);
        s.stride = static_cast<std::int64_t>(table.DataSize()) + static_cast<std::int64_t>(RecordTrailerSize);
        std::int64_t at = 0;
        for (const FieldPlan& p : s.plans) {
            s.offsets.push_back(at);
            s.widths.push_back(WidthOf(p));
            at += s.widths.back();
        }
        s.trailerAt = at;
        s.span = at + static_cast<std::int64_t>(RecordTrailerSize);
        const auto room = static_cast<std::int64_t>(PageSize - PageHeader::Size);
        s.usable = !s.plans.empty() && s.stride > static_cast<std::int64_t>(RecordTrailerSize) && s.span <= s.stride &&
                   s.stride <= room;
    }

    TableState& Walkable(std::size_t t) {
        TableState& s = tables[t];
        if (!s.walker) {
            s.walker = std::make_unique<detail::RecordWalker>(db, db.Tables[t], anomalySink);
            s.values = std::make_unique<detail::TypedValues>(s.walker->FieldCount());
        }
        return s;
    }

    Bytes SlotBytes(const TableState& s, std::size_t page, std::int64_t index) const {
        return ClampedSubspan(db.Pages[page].Data, static_cast<std::int64_t>(PageHeader::Size) + index * s.stride, s.span);
    }
    std::int64_t SlotsIn(const TableState& s) const {
        return (static_cast<std::int64_t>(PageSize - PageHeader::Size) - s.span) / s.stride + 1;
    }

    // Decodes one slot; true when the walk met no damage.
    bool Decode(TableState& s, std::size_t page, std::int64_t index) {
        anomaly = false;
        s.values->Restart();
        s.walker->WalkPage(page, index, index + 1, 0, *s.values, [](std::uint64_t) {});
        return !anomaly;
    }

    // --- the profile of the live records -----------------------------------

    const Profile& ProfileOf(std::size_t t) {
        TableState& s = Walkable(t);
        if (s.profiled) return s.profile;
        s.profiled = true;
        Profile& pr = s.profile;
        pr.fields.assign(s.plans.size(), {});
        if (!s.usable) return pr;
        const detail::RecordPages& pages = s.walker->Pages();
        std::vector<std::pair<std::size_t, std::int64_t>> live;  // page, records
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < db.Pages.size(); ++i) {
            const std::int64_t n = pages.Count(pages.Claimed(db.Pages[i]));
            if (n <= 0) continue;
            live.emplace_back(i, n);
            total += static_cast<std::uint64_t>(n);
        }
        // Whole pages spread evenly over the table, until the sample is full.
        std::size_t step = 1;
        if (total > SampleRecords) {
            const std::size_t wanted = std::max<std::size_t>(1, live.size() * SampleRecords / total);
            step = std::max<std::size_t>(1, live.size() / wanted);
        }
        for (std::size_t k = 0; k < live.size() && pr.records < SampleRecords; k += step) {
            const auto [page, n] = live[k];
            for (std::int64_t r = 0; r < n && pr.records < SampleRecords; ++r)
                if (Decode(s, page, r)) Learn(s, pr, SlotBytes(s, page, r));
        }
        return pr;
    }

    void Learn(const TableState& s, Profile& pr, Bytes slot) {
        ++pr.records;
        const auto fields = s.values->Fields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            FieldProfile& f = pr.fields[i];
            const FieldValue& v = fields[i];
            const Bytes bytes = FieldBytes(slot, s.offsets[i], s.widths[i]);
            if (!bytes.empty() && AllZero(bytes)) ++f.allZero;
            if (BrokenByZeros(s.plans[i], bytes)) ++f.brokenByZeros;
            switch (v.Type) {
                case ValueType::Null: ++f.nulls; break;
                case ValueType::Integer:
                    ++f.values;
                    f.min = std::min(f.min, v.Integer);
                    f.max = std::max(f.max, v.Integer);
                    break;
                case ValueType::DateTime: {
                    const std::int64_t seconds = v.Integer >> 16;
                    if (seconds == 0 || seconds == -1) {
                        ++f.zeroMoments;
                        break;
                    }
                    ++f.values;
                    f.min = std::min(f.min, seconds);
                    f.max = std::max(f.max, seconds);
                    break;
                }
                case ValueType::Text: pr.scripts |= ScanText(v.Text).scripts; break;
                case ValueType::Bytes: break;
            }
        }
        const Bytes trailer = FieldBytes(slot, s.trailerAt, RecordTrailerSize);
        for (std::size_t k = 0; k < trailer.size(); ++k) {
            pr.trailerMin[k] = pr.records == 1 ? trailer[k] : std::min(pr.trailerMin[k], trailer[k]);
            pr.trailerMax[k] = pr.records == 1 ? trailer[k] : std::max(pr.trailerMax[k], trailer[k]);
        }
        pr.zeroRun = std::max(pr.zeroRun, LongestZeroRun(slot));
    }

    // --- the checks -----------------------------------------------------------

    struct Verdict {
        Confidence level = Confidence::Low;
        std::string reasons;
    };

    Verdict Grade(std::size_t t, Bytes slot, bool decoded, bool reasons = false) {
        TableState& s = tables[t];
        const Profile& pr = ProfileOf(t);
        const Table& table = db.Tables[t];
        const bool known = pr.records >= MinProfile;
        std::vector<std::string> hard, soft;
        int weight = 0;  // of the soft failures: 1 each, 2 for the signs of an overwrite
        const auto fieldName = [&](std::size_t i) { return table.Fields[i].Name(); };
        if (!decoded) hard.push_back("damage met decoding it: " + anomalyName);

        const auto fields = s.values->Fields();
        std::uint32_t scripts = 0;
        bool datesChecked = false, numbersChecked = false;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const FieldValue& v = fields[i];
            const FieldProfile& f = pr.fields[i];
            const Bytes bytes = FieldBytes(slot, s.offsets[i], s.widths[i]);
            bool fieldFailed = false;
            const auto softFail = [&](std::string why) {
                if (!fieldFailed) {
                    soft.push_back(std::move(why));
                    ++weight;
                }
                fieldFailed = true;
            };
            switch (v.Type) {
                case ValueType::Text: {
                    const TextFacts facts = ScanText(v.Text);
                    if (!facts.clean) hard.push_back("control or impossible characters in " + fieldName(i));
                    scripts |= facts.scripts;
                    break;
                }
                case ValueType::DateTime: {
                    datesChecked = true;
                    const std::int64_t seconds = v.Integer >> 16;
                    if (seconds == 0 || seconds == -1) {
                        if (known && f.zeroMoments == 0) softFail("unset date-time where live records have one: " + fieldName(i));
                        break;
                    }
                    if (seconds < HardDateMin || seconds >= HardDateMax) {
                        hard.push_back("implausible date-time in " + fieldName(i));
                        break;
                    }
                    if (f.values > 0) {
                        const std::int64_t margin = std::max<std::int64_t>(2 * Year, (f.max - f.min) / 2);
                        if (seconds < f.min - margin || seconds > f.max + margin)
                            softFail("date-time outside the live records' range: " + fieldName(i));
                    } else if (seconds < SaneDateMin || seconds >= SaneDateMax) {
                        softFail("date-time outside 1990-2039: " + fieldName(i));
                    }
                    break;
                }
                case ValueType::Integer: {
                    numbersChecked = true;
                    if (known && f.values >= MinProfile) {
                        if (!WithinWidened(v.Integer, f.min, f.max))
                            softFail("number outside the live records' range: " + fieldName(i) + " = " +
                                     std::to_string(v.Integer));
                    }
                    break;
                }
                case ValueType::Null:
                    if (known && f.nulls == 0 && decoded) softFail("NULL where live records have none: " + fieldName(i));
                    break;
                case ValueType::Bytes: break;
            }
            if (known && !bytes.empty() && AllZero(bytes) && f.allZero * 10 < pr.records)
                softFail("zeros where live records rarely have them: " + fieldName(i));
            if (known && f.brokenByZeros == 0 && BrokenByZeros(s.plans[i], bytes))
                softFail("text broken by zero bytes: " + fieldName(i));
        }
        if (known && pr.scripts != 0 && (scripts & ~pr.scripts) != 0) {
            soft.push_back("characters of a script no live record uses");
            ++weight;
        }
        // A run of zeros longer than any live record holds: a part zeroed.
        if (known && LongestZeroRun(slot) > pr.zeroRun + ZeroRunMargin) {
            soft.push_back("a run of zeros longer than any live record's");
            weight += 2;
        }
        bool trailerChecked = false;
        if (known) {
            const Bytes trailer = FieldBytes(slot, s.trailerAt, RecordTrailerSize);
            bool like = true;
            // The bytes every live trailer has alike, give or take one (the
            // high byte of a running number moves on by one now and then);
            // the bytes that vary among live records say nothing.
            for (std::size_t k = 0; k < trailer.size(); ++k) {
                const int lo = pr.trailerMin[k], hi = pr.trailerMax[k];
                if (lo == hi && (trailer[k] + 1 < lo || trailer[k] > hi + 1)) like = false;
            }
            trailerChecked = true;
            if (!like) {
                soft.push_back("trailer unlike the live records' trailers");
                weight += 2;
            }
        }

        Verdict v;
        if (!hard.empty()) v.level = Confidence::Low;
        else if (soft.empty() && known) v.level = Confidence::High;
        else if (weight <= 1) v.level = Confidence::Medium;
        else v.level = Confidence::Low;
        if (!reasons) return v;
        std::string& r = v.reasons;
        const auto add = [&](const std::string& text) {
            if (!r.empty()) r += "; ";
            r += text;
        };
        for (const std::string& h : hard) add(h);
        for (const std::string& w : soft) add(w);
        if (hard.empty()) {
            add("every field decodes");
            add("texts clean");
        }
        if (!known) add("too few live records to compare with");
        else {
            if (datesChecked && soft.empty()) add("date-times within the live range");
            if (numbersChecked && soft.empty()) add("numbers within the live range");
            if (trailerChecked && soft.empty()) add("trailer like the live ones");
        }
        add("not a copy of a live record");
        return v;
    }

    // --- dropped pages ----------------------------------------------------------

    void AssignDroppedPages() {
        std::unordered_set<std::int32_t> named{TableMapObjectId};
        for (const TableMapRec& e : db.TableMap) named.insert(e.ObjectId);
        for (const Table& t : db.Tables) named.insert(t.ObjectId);
        for (std::size_t i = 0; i < db.Pages.size(); ++i) {
            const PageRec& page = db.Pages[i];
            if (page.PageKind() != RecordPageKind || named.count(page.ObjectId)) continue;
            std::size_t best = tables.size();
            int bestScore = 0;
            for (std::size_t t = 0; t < tables.size(); ++t) {
                if (!tables[t].usable) continue;
                const int score = FitScore(t, i);
                if (score > bestScore) {
                    bestScore = score;
                    best = t;
                }
            }
            if (best < tables.size()) tables[best].dropped.push_back(i);
        }
    }

    // How well the page's slots read as records of table t: 3 for each slot
    // of high confidence, 1 for medium, none for the rest.
    int FitScore(std::size_t t, std::size_t page) {
        TableState& s = Walkable(t);
        ProfileOf(t);
        int score = 0, tried = 0, passed = 0;
        const std::int64_t slots = SlotsIn(s);
        for (std::int64_t k = 0; k < slots && tried < ProbeSlots; ++k) {
            const Bytes slot = SlotBytes(s, page, k);
            if (OneByteRepeated(slot)) continue;
            ++tried;
            const bool decoded = Decode(s, page, k);
            const Confidence c = Grade(t, slot, decoded).level;
            score += c == Confidence::High ? 3 : c == Confidence::Medium ? 1 : 0;
            passed += c != Confidence::Low;
        }
        // A page most of whose slots read as noise in this layout is not the table's.
        return 2 * passed > tried ? score : 0;
    }

    // --- the candidates -------------------------------------------------------------

    std::vector<Slot> Candidates(std::size_t t) {
        TableState& s = Walkable(t);
        std::vector<Slot> out;
        if (!s.usable) return out;
        const detail::RecordPages& pages = s.walker->Pages();
        const std::int64_t slots = SlotsIn(s);
        auto dropped = s.dropped.begin();
        for (std::size_t i = 0; i < db.Pages.size(); ++i) {
            const PageRec& page = db.Pages[i];
            std::int64_t from;
            RecoveryMethod method;
            if (dropped != s.dropped.end() && *dropped == i) {
                ++dropped;
                from = 0;
                method = RecoveryMethod::DroppedPage;
            } else if (page.ObjectId == pages.ObjectId() && page.PageKind() == RecordPageKind) {
                const std::int64_t claimed = page.RecordCount();
                if (claimed >= slots) continue;
                from = claimed;
                method = claimed == 0 ? RecoveryMethod::EmptiedPage : RecoveryMethod::Slack;
            } else {
                continue;
            }
            for (std::int64_t k = from; k < slots; ++k)
                if (!OneByteRepeated(SlotBytes(s, i, k))) out.push_back({i, k, method});
        }
        return out;
    }

    // Leaves out byte-for-byte copies of a live record of the table, and
    // repeats of an earlier candidate.
    void DropCopies(std::size_t t, std::vector<Slot>& candidates) {
        if (candidates.empty()) return;
        TableState& s = tables[t];
        const auto bytesOf = [&](std::size_t c) { return SlotBytes(s, candidates[c].page, candidates[c].index); };
        const auto same = [](Bytes a, Bytes b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); };
        std::vector<bool> drop(candidates.size(), false);
        CandidateHashes set(candidates.size());
        // The candidates in blocks: a block's hashes first and their table
        // slots fetched ahead, so that the reads overlap.
        constexpr std::size_t Block = 32;
        std::array<std::uint64_t, Block> quick{}, whole{};
        for (std::size_t from = 0; from < candidates.size(); from += Block) {
            const std::size_t n = std::min(Block, candidates.size() - from);
            for (std::size_t k = 0; k < n; ++k) {
                const Bytes b = bytesOf(from + k);
                quick[k] = QuickHash(b);
                whole[k] = HashBytes(b);
                __builtin_prefetch(set.Home(whole[k]));
            }
            for (std::size_t k = 0; k < n; ++k) {
                const Bytes b = bytesOf(from + k);
                bool repeat = false;
                set.ForEachWith(whole[k], [&](std::size_t earlier) { repeat = repeat || same(b, bytesOf(earlier)); });
                if (repeat) drop[from + k] = true;
                else set.Add(quick[k], whole[k], from + k);
            }
        }
        // Every live record, page by page: the page's quick hashes first and
        // their filter words fetched ahead; the whole hash only on a hit.
        const detail::RecordPages& pages = s.walker->Pages();
        std::vector<std::uint64_t> hashes;
        for (std::size_t i = 0; i < db.Pages.size(); ++i) {
            const std::int64_t n = pages.Count(pages.Claimed(db.Pages[i]));
            if (n <= 0) continue;
            hashes.resize(static_cast<std::size_t>(n));
            for (std::int64_t k = 0; k < n; ++k) {
                hashes[k] = QuickHash(SlotBytes(s, i, k));
                __builtin_prefetch(set.FilterWord(hashes[k]));
            }
            for (std::int64_t k = 0; k < n; ++k) {
                if (!set.MayHold(hashes[k])) continue;
                const Bytes b = SlotBytes(s, i, k);
                set.ForEachWith(HashBytes(b), [&](std::size_t c) {
                    if (!drop[c] && same(b, bytesOf(c))) drop[c] = true;
                });
            }
        }
        std::size_t kept = 0;
        for (std::size_t c = 0; c < candidates.size(); ++c)
            if (!drop[c]) candidates[kept++] = candidates[c];
        candidates.resize(kept);
    }

    template <typename Each>
    void Recover(std::size_t t, Confidence minimum, Each&& each) {
        std::vector<Slot> candidates = Candidates(t);
        DropCopies(t, candidates);
        TableState& s = tables[t];
        ProfileOf(t);
        // Whether the emptied or dropped page a candidate lies on reads
        // mostly as noise: its first few candidates tried.
        std::size_t gatedPage = db.Pages.size();
        bool noisy = false;
        std::uint64_t number = 0;
        RecoveredInfo info;
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            const Slot& c = candidates[k];
            if (c.method != RecoveryMethod::Slack && c.page != gatedPage) {
                gatedPage = c.page;
                int tried = 0, passed = 0;
                for (std::size_t j = k; j < candidates.size() && candidates[j].page == c.page && tried < ProbeSlots; ++j) {
                    ++tried;
                    const bool decoded = Decode(s, c.page, candidates[j].index);
                    passed += Grade(t, SlotBytes(s, c.page, candidates[j].index), decoded, false).level != Confidence::Low;
                }
                noisy = 2 * passed <= tried;
            }
            const bool decoded = Decode(s, c.page, c.index);
            Verdict v = Grade(t, SlotBytes(s, c.page, c.index), decoded, wantReasons);
            if (c.method != RecoveryMethod::Slack && noisy && v.level != Confidence::Low) {
                // A whole page of records reads as records throughout; one
                // that reads mostly as noise is noise, whatever a slot says.
                v.level = Confidence::Low;
                v.reasons = std::string(NoisyPageReason) + v.reasons;
            }
            if (v.level > minimum) continue;
            info.Number = ++number;
            info.PageIndex = c.page;
            info.Start = static_cast<std::int64_t>(PageHeader::Size) + c.index * s.stride;
            info.Offset = static_cast<std::uint64_t>(db.Pages[c.page].Offset) + static_cast<std::uint64_t>(info.Start);
            info.Method = c.method;
            info.Level = v.level;
            info.Reasons = std::move(v.reasons);
            each(s, info);
        }
    }
};

RecordRecovery::RecordRecovery(const Database& db) : impl_(std::make_unique<Impl>(db)) {}
RecordRecovery::~RecordRecovery() = default;

void RecordRecovery::ForEach(const Table& table, const RecoveredSink& sink, Confidence minimum) {
    const std::size_t t = impl_->IndexOf(table);
    impl_->Recover(t, minimum, [&](Impl::TableState& s, const RecoveredInfo& info) {
        TypedRecord record;
        record.Number = 0;
        record.Fields = s.values->Fields();
        record.Trailer = s.values->Trailer();
        record.Offset = info.Offset;
        record.PageIndex = info.PageIndex;
        record.Recovered = &info;
        sink(record, info);
    });
}

RecoveryCounts RecordRecovery::Count(const Table& table) {
    RecoveryCounts counts;
    const bool reasons = impl_->wantReasons;
    impl_->wantReasons = false;  // only the levels are counted
    impl_->Recover(impl_->IndexOf(table), Confidence::Low, [&](Impl::TableState&, const RecoveredInfo& info) {
        (info.Level == Confidence::High ? counts.High : info.Level == Confidence::Medium ? counts.Medium : counts.Low)++;
    });
    impl_->wantReasons = reasons;
    return counts;
}

RecoveredLocators RecordRecovery::Locate(const Table& table, Confidence minimum) {
    RecoveredLocators out;
    const bool reasons = impl_->wantReasons;
    impl_->wantReasons = false;
    const std::size_t t = impl_->IndexOf(table);
    impl_->Recover(t, minimum, [&](Impl::TableState& s, const RecoveredInfo& info) {
        const auto slot = (info.Start - static_cast<std::int64_t>(PageHeader::Size)) / s.stride;
        out.push_back({static_cast<std::uint32_t>(info.PageIndex), static_cast<std::uint16_t>(slot), info.Method, info.Level});
    });
    impl_->wantReasons = reasons;
    return out;
}

RecoveredInfo RecordRecovery::Describe(const Table& table, const RecoveredLocator& at, std::uint64_t number) {
    const std::size_t t = impl_->IndexOf(table);
    Impl::TableState& s = impl_->Walkable(t);
    impl_->ProfileOf(t);
    RecoveredInfo info;
    info.Number = number;
    info.PageIndex = at.Page;
    info.Start = static_cast<std::int64_t>(PageHeader::Size) + std::int64_t{at.Slot} * s.stride;
    info.Offset = static_cast<std::uint64_t>(impl_->db.Pages[at.Page].Offset) + static_cast<std::uint64_t>(info.Start);
    info.Method = at.Method;
    info.Level = at.Level;
    const bool decoded = impl_->Decode(s, at.Page, at.Slot);
    Impl::Verdict v = impl_->Grade(t, impl_->SlotBytes(s, at.Page, at.Slot), decoded, true);
    // The search lowers a record of an emptied or dropped page that reads
    // mostly as noise to low, whatever its own checks say (see Recover).
    if (at.Level == Confidence::Low && v.level != Confidence::Low) v.reasons = std::string(NoisyPageReason) + v.reasons;
    info.Reasons = std::move(v.reasons);
    return info;
}

void RecordRecovery::SetReasons(bool wanted) { impl_->wantReasons = wanted; }

}  // namespace qelm
