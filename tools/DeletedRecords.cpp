/*
 * Generates a synthetic phone database and a damaged copy of it, along with a record of where
 * deleted records and noise lie. Seeded random records fill seven tables through DatabaseBuilder.
 * MakeDeletedDatabase copies the built database and, page by page, lowers record counts, shifts
 * records, empties or reassigns pages, and appends pages of random bytes, writing each effect to
 * RecoveryTruth. Every random choice comes from the single engine in Values, so the order of draws
 * matters: adding or removing one draw changes everything generated after it.
 */
#include "DeletedRecords.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace qelm::testdb {

// All deleted entries come first, then the noise entries, one tab-separated line each, such as
// "deleted\tslack\tcalls\t8524".
std::string RecoveryTruth::Text() const {
    std::string out;
    for (const auto* list : {&deleted, &noise})
        for (const Entry& e : *list)
            out += std::string(list == &deleted ? "deleted" : "noise") + "\t" + e.kind + "\t" + e.table + "\t" +
                   std::to_string(e.offset) + "\n";
    return out;
}

// Throws if the file could not be opened or written.
void RecoveryTruth::Save(const std::string& path) const {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << Text();
    if (!f) throw std::runtime_error("cannot write " + path);
}

namespace {

// Scales seconds by 65536; for example, Stamp(3600) is 235929600.
constexpr std::int64_t Stamp(std::int64_t seconds) { return seconds * 65536; }

class Values {
public:
    explicit Values(std::uint32_t seed) : rng_(seed) {}
    // Returns a value in [0, n - 1]; n = 0 returns 0 rather than building a distribution with an
    // upper bound that wraps around.
    std::uint32_t Below(std::uint32_t n) { return n ? std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng_) : 0; }
    bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    template <typename T, std::size_t N>
    const T& Pick(const T (&list)[N]) { return list[Below(N)]; }
    // A moment in 2021-2024.
    std::int64_t Moment() { return Stamp(1609459200 + static_cast<std::int64_t>(Below(4 * 365)) * 86400 + Below(86400)); }
    // The prefix is "+7 9" with probability 0.7, followed by 9 random digits, so the number is
    // always 13 characters long.
    std::string Phone() {
        std::string s = Chance(0.7) ? "+7 9" : "8 (8";
        for (int i = 0; i < 9; ++i) s += static_cast<char>('0' + Below(10));
        return s;
    }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Below(256)); }
    std::mt19937& Engine() { return rng_; }

private:
    std::mt19937 rng_;
};

// Windows-1251 surnames and UTF-16 first names.
const char* const Surnames[] = {"\xC8\xE2\xE0\xED\xEE\xE2", "\xCF\xE5\xF2\xF0\xEE\xE2\xE0", "Smith", "\xD1\xE8\xE4\xEE\xF0\xEE\xE2",
                                "\xCA\xF3\xE7\xED\xE5\xF6\xEE\xE2", "Brown", "\xCE\xF0\xEB\xEE\xE2\xE0", "Miller"};
const char16_t* const FirstNames[] = {u"\u0418\u0432\u0430\u043d", u"\u041c\u0430\u0440\u0438\u044f", u"John",
                                      u"\u041f\u0451\u0442\u0440", u"\u041e\u043b\u044c\u0433\u0430", u"Anna",
                                      u"\u0421\u0435\u0440\u0433\u0435\u0439", u"Kate"};
const char* const Mails[] = {"ivanov@example.ru", "m.petrova@mail.example", "john@example.com", "olga.k@example.org",
                             "\xd0\xbf\xd1\x91\xd1\x82\xd1\x80@\xd0\xbf\xd0\xbe\xd1\x87\xd1\x82\xd0\xb0.\xd1\x80\xd1\x84"};
const char16_t* const Notes[] = {u"\u0414\u0440\u0443\u0433", u"Caf\u00e9 \u2116 5", u"", u"\u0420\u0430\u0431\u043e\u0442\u0430",
                                 u"call back after 6"};
const char* const Subjects[] = {"\xd0\x92\xd1\x81\xd1\x82\xd1\x80\xd0\xb5\xd1\x87\xd0\xb0", "Dentist", "Team meeting",
                                "\xd0\x94\xd0\xb5\xd0\xbd\xd1\x8c \xd1\x80\xd0\xbe\xd0\xb6\xd0\xb4\xd0\xb5\xd0\xbd\xd0\xb8\xd1\x8f",
                                "Flight SU 1402"};
const char16_t* const Places[] = {u"\u041c\u043e\u0441\u043a\u0432\u0430", u"Office 12", u"", u"\u0414\u043e\u043c"};
const char* const Titles[] = {"\xCF\xEE\xE7\xE2\xEE\xED\xE8\xF2\xFC \xE2 \xE1\xE0\xED\xEA", "Send the report",
                              "\xCA\xF3\xEF\xE8\xF2\xFC \xF5\xEB\xE5\xE1", "Pay the bills", "Renew passport"};
const char16_t* const NoteTexts[] = {u"\u0421\u043f\u0438\u0441\u043e\u043a \u043f\u043e\u043a\u0443\u043f\u043e\u043a: \u043c\u043e\u043b\u043e\u043a\u043e, \u0445\u043b\u0435\u0431",
                                     u"Wi-Fi password is on the fridge",
                                     u"\u041a\u043e\u0434 \u0434\u043e\u043c\u043e\u0444\u043e\u043d\u0430 1234",
                                     u"Ideas for the trip"};

// A trailer as the phone writes it: a running number, then constant bytes.
std::string Trailer(std::uint32_t n) {
    // Twelve bytes: the low 16 bits of n in bytes 0 and 1, so the number wraps after 65535, fixed
    // bytes at 4 and 8, and zeros elsewhere.
    std::string t(12, '\0');
    t[0] = static_cast<char>(n & 0xFF);
    t[1] = static_cast<char>((n >> 8) & 0xFF);
    t[4] = '\x01';
    t[8] = '\x7F';
    return t;
}

// Each table gets n records except pbgroups, which stops at 40, and every record ends with
// Trailer(i). The order of the record builder calls follows the column order.
void AddPhoneTables(DatabaseBuilder& b, Values& v, std::size_t n) {
    auto& contacts = b.AddTable("contacts", 31, {{"id", Int, 4}, {"lastname", Char, 20}, {"firstname", NChar, 12},
                                                 {"email", VarChar, 40}, {"note", NVarChar, 40}, {"v_grouptype", Byte, 2},
                                                 {"s_created", DateTime, 8}});
    for (std::uint32_t i = 1; i <= n; ++i) {
        Record r;
        r.Int(i).Char(v.Pick(Surnames), 20).NChar(v.Pick(FirstNames), 12).VarChar(v.Pick(Mails), 40)
            .NVarChar(v.Pick(Notes), 40).Word(static_cast<std::uint16_t>(v.Below(4))).DateTime(v.Moment()).Raw(Trailer(i));
        b.AddRecord(contacts, r);
    }
    auto& lines = b.AddTable("pbphoneline", 32, {{"v_phonerecordtype", Byte, 1}, {"has_variabletype", Byte, 3},
                                                 {"v_phoneprefnumtype", Byte, 2}, {"number", VarChar, 24},
                                                 {"ext", NVarChar, 10}, {"contactid", Int, 4}});
    for (std::uint32_t i = 1; i <= n; ++i) {
        Record r;
        r.Byte(1 + v.Below(4)).Byte(0x010000 + v.Below(3), 3).Byte(v.Below(3), 2).VarChar(v.Phone(), 24);
        // The leading zero byte plus padding of 10 - ext.size() keeps this field the same length
        // whichever text is drawn; ext must not exceed 10 bytes.
        const std::string ext = Utf16Bytes(v.Chance(0.3) ? u"101" : u"");
        r.Raw(std::string(1, '\0') + ext).Raw(std::string(10 - ext.size(), '\0'));
        // About 5% of lines have a null contact, and the rest point to a random contact id from 1
        // to n.
        if (v.Chance(0.05)) r.Null(); else r.Int(1 + v.Below(static_cast<std::uint32_t>(n)));
        r.Raw(Trailer(i));
        b.AddRecord(lines, r);
    }
    auto& calls = b.AddTable("calls", 33, {{"id", Int, 4}, {"number", VarChar, 24}, {"name", NVarChar, 24},
                                           {"s_calldatetime", DateTime, 8}, {"duration", Int, 4}, {"calltype", Byte, 1}});
    for (std::uint32_t i = 1; i <= n; ++i) {
        Record r;
        r.Int(i).VarChar(v.Phone(), 24).NVarChar(v.Chance(0.4) ? u"" : v.Pick(FirstNames), 24).DateTime(v.Moment())
            .Int(v.Below(3600)).Byte(1 + v.Below(3)).Raw(Trailer(i));
        b.AddRecord(calls, r);
    }
    auto& calendar = b.AddTable("calendar", 34, {{"subject", VarChar, 32}, {"s_startdatetime", DateTime, 8},
                                                 {"s_expirydatetime", DateTime, 8}, {"v_alarmbeforeunit", Byte, 2},
                                                 {"location", NVarChar, 16}, {"flags", 5, 4}});
    // The first 28 characters go inline in the record, and the rest is stored once by AddLongText
    // and shared by the roughly 10% of records that pick it.
    const std::string longSubject = "Quarterly planning: review of the budget, hiring and the roadmap for the next release";
    const std::uint32_t longRef = b.AddLongText(calendar, longSubject.substr(28));
    for (std::uint32_t i = 1; i <= n; ++i) {
        Record r;
        if (v.Chance(0.1)) r.LongVar(longRef, longSubject.substr(0, 28), 32);
        else r.VarChar(v.Pick(Subjects), 32);
        const std::int64_t start = v.Moment();
        // The expiry is one hour after the start.
        r.DateTime(start).DateTime(start + Stamp(3600), 3).Word(static_cast<std::uint16_t>(v.Below(60)))
            .NVarChar(v.Pick(Places), 16).Raw(std::string("\x00\x00\x00", 3) + static_cast<char>(v.Below(4)))
            .Raw(Trailer(i));
        b.AddRecord(calendar, r);
    }
    auto& task = b.AddTable("task", 35, {{"title", Char, 24}, {"s_startdatetime", DateTime, 8},
                                         {"s_alarmdatetime", DateTime, 8}, {"s_expirydatetime", DateTime, 8},
                                         {"priority", Int, 4}, {"numfields", Byte, 2}, {"sortstartfield", Byte, 2}});
    for (std::uint32_t i = 1; i <= n; ++i) {
        Record r;
        const std::int64_t start = v.Moment();
        // The alarm is 15 minutes before the start, and the expiry is one day after it.
        r.Char(v.Pick(Titles), 24).DateTime(start, 2).DateTime(start - Stamp(900), 2).DateTime(start + Stamp(86400))
            .Int(1 + v.Below(3)).Word(7).Word(1).Raw(Trailer(i));
        b.AddRecord(task, r);
    }
    auto& notes = b.AddTable("notes", 36, {{"id", Int, 4}, {"text", NVarChar, 80}, {"s_modified", DateTime, 8}});
    for (std::uint32_t i = 1; i <= n; ++i) {
        Record r;
        r.Int(i).NVarChar(v.Pick(NoteTexts), 80).DateTime(v.Moment()).Raw(Trailer(i));
        b.AddRecord(notes, r);
    }
    auto& groups = b.AddTable("pbgroups", 37, {{"v_clspbpath", Byte, 2}, {"v_indexid", Byte, 2},
                                               {"v_grouptype", Byte, 2}, {"name", Char, 16}});
    const char* const groupNames[] = {"\xD1\xE5\xEC\xFC\xFF", "\xD0\xE0\xE1\xEE\xF2\xE0", "Friends", "VIP", "School"};
    for (std::uint32_t i = 1; i <= std::min<std::size_t>(n, 40); ++i) {
        Record r;
        r.Word(static_cast<std::uint16_t>(v.Below(3))).Word(static_cast<std::uint16_t>(i)).Word(static_cast<std::uint16_t>(v.Below(2)))
            .Char(v.Pick(groupNames), 16).Raw(Trailer(i));
        b.AddRecord(groups, r);
    }
}

// stride is the table's stored data size plus the 12-byte trailer, giving the size of one slot in
// a page.
struct TableLayout {
    std::string name;
    std::int32_t objectId;
    std::size_t stride;
};

// Gives the absolute file offset of a slot, with slots starting after a 32-byte page header. For
// example, page 2, stride 50, slot 3 gives 2 * kPageSize + 182.
std::uint64_t SlotOffset(std::size_t page, std::size_t stride, std::size_t slot) {
    return page * kPageSize + 32 + slot * stride;
}

}  // namespace

DeletedDatabase MakeDeletedDatabase(const DeletionOptions& options) {
    Values v(options.seed);
    DatabaseBuilder b;
    AddPhoneTables(b, v, options.recordsPerTable);
    DeletedDatabase out;
    out.before = b.Build();
    // Only `after` is damaged; `before` changes only by the matching pages added at the end.
    out.after = out.before;
    std::vector<TableLayout> layouts;
    for (const auto& t : b.Tables())
        layouts.push_back({t.name, t.objectId, static_cast<std::size_t>(t.StoredDataSize()) + 12});

    std::vector<Page>& pages = out.after.Pages();
    // The count is taken here so that pages added later are not themselves damaged.
    const std::size_t original = pages.size();
    // Object ids from 9001 upward belong to no table.
    std::int32_t nextDropped = 9001;
    RecoveryTruth& truth = out.truth;
    // Writes are clipped at the page end whatever `to` is.
    const auto fill = [&](Page& p, std::size_t from, std::size_t to, bool random) {
        for (std::size_t k = from; k < to && k < kPageSize; ++k) p.bytes[k] = random ? v.Byte() : 0;
    };
    for (std::size_t pi = 0; pi < original; ++pi) {
        Page& p = pages[pi];
        // Only pages with 0xFF 0xFF in bytes 26 and 27 are touched; their owner id is read
        // little-endian from bytes 28 to 31.
        if (p.bytes[26] != 0xFF || p.bytes[27] != 0xFF) continue;
        const std::int32_t object = static_cast<std::int32_t>(p.bytes[28] | p.bytes[29] << 8 | p.bytes[30] << 16 |
                                                              static_cast<std::uint32_t>(p.bytes[31]) << 24);
        const auto layout = std::find_if(layouts.begin(), layouts.end(), [&](const TableLayout& l) { return l.objectId == object; });
        if (layout == layouts.end()) continue;
        const std::size_t stride = layout->stride;
        // The record count is read from bytes 20 and 21.
        const std::size_t count = p.bytes[20] | p.bytes[21] << 8;
        const std::size_t slots = (kPageSize - 32) / stride;
        const auto setCount = [&](std::size_t c) { p.PutU32(20, static_cast<std::uint32_t>(c)); };
        // Six outcomes: cases 4 and 5 leave the page intact, and cases 2 and 3 act only half the
        // time.
        switch (v.Below(6)) {
            case 0: {  // the count lowered: the last records are left in the slack, some spoiled
                // Cuts 1 to 4 records but always leaves at least one. For example, count 3 with a
                // draw of 3 gives d = 2 and a new count of 1.
                const std::size_t d = std::min<std::size_t>(count - 1, 1 + v.Below(4));
                setCount(count - d);
                for (std::size_t k = count - d; k < count; ++k) {
                    const std::uint64_t at = SlotOffset(pi, stride, k);
                    const std::size_t start = 32 + k * stride;
                    // For each cut record, outcomes 0 to 2 spoil it and log it as noise, and the
                    // other three of six leave it intact as deleted slack.
                    switch (v.Below(6)) {
                        case 0:
                            fill(p, start, start + stride, false);
                            truth.noise.push_back({"zeros", layout->name, at});
                            break;
                        case 1:
                            fill(p, start, start + stride, true);
                            truth.noise.push_back({"random", layout->name, at});
                            break;
                        case 2: {
                            // Half overwritten: the front or the back, with zeros or random bytes.
                            const std::size_t cut = stride / 4 + v.Below(static_cast<std::uint32_t>(stride / 2));
                            const bool random = v.Chance(0.5);
                            if (v.Chance(0.5)) fill(p, start, start + cut, random);
                            else fill(p, start + cut, start + stride, random);
                            truth.noise.push_back({"half overwritten", layout->name, at});
                            break;
                        }
                        default: truth.deleted.push_back({"slack", layout->name, at});
                    }
                }
                break;
            }
            // The removed record is overwritten and not logged, and the old last slot keeps a
            // duplicate of the record that moved down, logged as noise.
            case 1: {  // a record in the middle deleted, the rest moved down a slot
                if (count < 3) break;
                const std::size_t gone = v.Below(static_cast<std::uint32_t>(count - 1));
                for (std::size_t k = gone; k + 1 < count; ++k)
                    std::copy_n(p.bytes.begin() + static_cast<std::ptrdiff_t>(32 + (k + 1) * stride), stride,
                                p.bytes.begin() + static_cast<std::ptrdiff_t>(32 + k * stride));
                setCount(count - 1);
                truth.noise.push_back({"stale copy", layout->name, SlotOffset(pi, stride, count - 1)});
                break;
            }
            case 2:  // emptied
                if (v.Chance(0.5)) {
                    // Only the count changes; every former record stays in place and is listed as
                    // deleted.
                    setCount(0);
                    for (std::size_t k = 0; k < count; ++k)
                        truth.deleted.push_back({"emptied page", layout->name, SlotOffset(pi, stride, k)});
                }
                break;
            case 3:  // dropped
                if (v.Chance(0.5)) {
                    // The page passes to a fresh owner id, but its records are listed under the
                    // original table.
                    p.PutU32(28, static_cast<std::uint32_t>(nextDropped++));
                    for (std::size_t k = 0; k < count; ++k)
                        truth.deleted.push_back({"dropped page", layout->name, SlotOffset(pi, stride, k)});
                }
                break;
            default: break;
        }
        (void)slots;
    }
    // Pages of random bytes: one that no directory entry names, and one
    // emptied page of a table holding nothing but random bytes.
    for (int k = 0; k < 2; ++k) {
        // The first page belongs to a new id that no table has, and the second belongs to a
        // randomly chosen table; the table is drawn in both passes.
        const bool ofTable = k == 1;
        const TableLayout& l = layouts[v.Below(static_cast<std::uint32_t>(layouts.size()))];
        Page& p = out.after.Add(ofTable ? l.objectId : nextDropped++, -1, 0,
                                static_cast<std::int32_t>(out.after.Pages().size() * kPageSize));
        fill(p, 32, kPageSize, true);
        // The page's offset is its new index times kPageSize.
        truth.noise.push_back({"random page", ofTable ? l.name : "", (out.after.Pages().size() - 1) * kPageSize});
        // The same page in the file before: a page no table reads.
        Page& q = out.before.Add(nextDropped++, 0, 0, 0);
        q = p;
        q.PutU16(26, 0);
    }
    return out;
}

}  // namespace qelm::testdb
