// The order of a table's records by one column: the order the grid's texts
// (or, for dates, the moments) give, stable, damaged records included, and
// the text collation worked out from a comparison of whole texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <numeric>
#include <random>

#include "DamagedDatabases.h"
#include "Fixtures.h"
#include "RecordOrder.h"
#include "TableGrid.h"
#include "TextCollation.h"

namespace qelm {
namespace {

using testdb::DatabaseBuilder;
using testdb::Record;

// A locale-like comparison written out plainly, to derive weights from: the
// letters without case (ё after е), control characters and the soft hyphen
// left out; only when those agree, small letters before capitals.
int LocaleLikeCompare(std::string_view a, std::string_view b) {
    const auto ignorable = [](std::uint8_t c) { return c < 0x20 || c == 0xAD; };
    const auto lower = [](std::uint8_t c) -> std::uint8_t {
        if (c >= 'A' && c <= 'Z') return c + 32;
        if (c >= 0xC0 && c <= 0xDF) return c + 32;
        if (c == 0xA8) return 0xB8;
        return c;
    };
    const auto primary = [&](std::uint8_t c) -> int {
        const std::uint8_t l = lower(c);
        if (l == 0xB8) return 0x200 + 2 * (0xE5 - 0xE0) + 1;  // ё right after е
        if (l >= 0xE0) return 0x200 + 2 * (l - 0xE0);
        return l;
    };
    const auto letters = [&](std::string_view s, bool caseOnly) {
        std::vector<int> out;
        for (const char ch : s) {
            const auto c = static_cast<std::uint8_t>(ch);
            if (!ignorable(c)) out.push_back(caseOnly ? (lower(c) != c ? 2 : 1) : primary(c));
        }
        return out;
    };
    for (const bool caseOnly : {false, true}) {
        const std::vector<int> x = letters(a, caseOnly), y = letters(b, caseOnly);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(TextCollation, DerivedWeightsAgreeWithTheComparisonTheyCameFrom) {
    const TextCollation c = TextCollation::Derive(LocaleLikeCompare);
    const auto at = [](char ch) { return static_cast<std::uint8_t>(ch); };
    EXPECT_EQ(c.Primary[at('\xE0')], c.Primary[at('\xC0')]);  // а А
    EXPECT_LT(c.Case[at('\xE0')], c.Case[at('\xC0')]);
    EXPECT_LT(c.Primary[at('\xE5')], c.Primary[at('\xB8')]);  // е ё ж
    EXPECT_LT(c.Primary[at('\xB8')], c.Primary[at('\xE6')]);
    EXPECT_EQ(c.Primary[at('\x07')], 0);
    EXPECT_EQ(c.Primary[at('\xAD')], 0);
    // Random texts over letters of both cases, ё, digits, blanks and
    // characters left out: the derived weights order every pair alike.
    const std::string pool = std::string("aAbBzZ09 -\x07\xAD") + "\xE0\xC0\xE1\xC1\xE5\xC5\xB8\xA8\xE6\xC6\xFF\xDF";
    std::mt19937 rng(11);
    std::vector<std::string> texts;
    for (int k = 0; k < 400; ++k) {
        std::string s(rng() % 6, ' ');
        for (char& ch : s) ch = pool[rng() % pool.size()];
        texts.push_back(s);
    }
    for (const std::string& a : texts)
        for (const std::string& b : texts)
            ASSERT_EQ(Sign(c.Compare(a, b)), Sign(LocaleLikeCompare(a, b))) << "'" << a << "' against '" << b << "'";
}

TEST(TextCollation, ByteOrderComparesBytes) {
    const TextCollation c = TextCollation::ByteOrder();
    EXPECT_LT(c.Compare("B", "a"), 0);
    EXPECT_LT(c.Compare("ab", "abc"), 0);
    EXPECT_LT(c.Compare("\xC0", "\xE0"), 0);  // А before а
    EXPECT_EQ(c.Compare("abc", "abc"), 0);
}

// The ascending order of records `grid` shows, by the reference `less` on
// row indexes, ties in stored order; descending turns `less` round.
std::vector<std::uint32_t> ExpectedOrder(std::size_t records, bool descending,
                                         const std::function<bool(std::uint32_t, std::uint32_t)>& less) {
    std::vector<std::uint32_t> order(records);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return descending ? less(b, a) : less(a, b);
    });
    return order;
}

// A number cell's place: empty first, then "<NULL>", then by value.
std::uint64_t NumberRank(std::string_view text) {
    if (text.empty()) return 0;
    if (text == NullText) return 1;
    std::uint64_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v + 2;
}

// The reference order of one column of `table`, from the grid's texts (and
// the typed moments for date-times).
std::function<bool(std::uint32_t, std::uint32_t)> ReferenceLess(const Database& db, const Table& table,
                                                                const GridText& grid, std::size_t column,
                                                                const TextCollation& collation,
                                                                TextMode mode = TextMode::Ansi) {
    const auto text = [&grid, column](std::uint32_t r) { return grid.Cell(HeaderRowCount + r, column); };
    const std::size_t fields = table.Fields.size();
    const std::uint8_t type = column <= fields ? table.Fields[column - 1].TypeCode() : 0;
    if (type == TypeCode::Byte || type == TypeCode::Word || type == TypeCode::Int)
        return [=](std::uint32_t a, std::uint32_t b) { return NumberRank(text(a)) < NumberRank(text(b)); };
    if (type == TypeCode::DateTime) {
        auto moments = std::make_shared<std::vector<std::optional<std::int64_t>>>();
        DecodeTypedRecords(db, table, [&](const TypedRecord& r) {
            const FieldValue& v = r.Fields[column - 1];
            moments->push_back(v.Type == ValueType::DateTime ? std::optional(v.Integer) : std::nullopt);
        });
        return [moments](std::uint32_t a, std::uint32_t b) { return (*moments)[a] < (*moments)[b]; };
    }
    if (type == TypeCode::Char || type == TypeCode::NChar || type == TypeCode::VarChar || type == TypeCode::NVarChar)
        return [=, &collation](std::uint32_t a, std::uint32_t b) {
            // Many damaged records hold one and the same long text.
            return text(a) != text(b) && collation.Compare(text(a), text(b), mode) < 0;
        };
    // Raw and the trailer: hexadecimal of the same case orders as the bytes.
    return [=](std::uint32_t a, std::uint32_t b) { return text(a) < text(b); };
}

TEST(RecordOrder, EveryColumnOfDamagedTablesOrdersAsTheGridShowsIt) {
    const TextCollation localeLike = TextCollation::Derive(LocaleLikeCompare);
    const TextCollation bytes = TextCollation::ByteOrder();
    for (const testdb::DamagedCase& damaged : testdb::DamagedCases()) {
        const Database db = test::DatabaseOf(damaged.image);
        for (const std::string& name : damaged.tables) {
            const Table* table = FindTable(db, name);
            ASSERT_NE(table, nullptr);
            const std::size_t records = CountRecords(db, *table);
            for (const TextMode mode : {TextMode::Ansi, TextMode::Unicode}) {
                GridText grid(table->Fields.size() + 2);
                ForEachTableGridRow(
                    db, *table, [&](std::string_view first, std::span<const std::string> rest) { grid.AppendRow(first, rest); },
                    {}, {}, mode);
                for (std::size_t column = 0; column < grid.ColCount(); ++column) {
                    for (const TextCollation* collation : {&localeLike, &bytes}) {
                        for (const bool descending : {false, true}) {
                            SCOPED_TRACE(damaged.what + ": " + name + ", column " + std::to_string(column) +
                                         (descending ? ", descending" : ", ascending") +
                                         (mode == TextMode::Unicode ? ", Unicode" : ""));
                            const auto order = SortRecordsByColumn(db, *table, column, descending, *collation, {}, {}, mode);
                            ASSERT_TRUE(order.has_value());
                            std::vector<std::uint32_t> expected(records);
                            std::iota(expected.begin(), expected.end(), 0u);
                            if (column == 0) {
                                if (descending) std::reverse(expected.begin(), expected.end());
                            } else {
                                expected = ExpectedOrder(records, descending,
                                                         ReferenceLess(db, *table, grid, column, *collation, mode));
                            }
                            ASSERT_EQ(*order, expected);
                        }
                    }
                }
            }
        }
    }
}

constexpr std::int64_t Stamp(std::int64_t seconds) { return seconds * 65536; }

// A table with a field of each kind, values chosen to catch the usual
// mistakes: NULL and cut numbers, signed dates, texts that tie on their first
// eight letters, case, ё, long texts and ties kept in stored order.
struct Fixture {
    Database db;
    const Table* table = nullptr;
};

Fixture MakeFixture() {
    DatabaseBuilder b;
    auto& t = b.AddTable("mixed", 40, {
        {"i", testdb::Int, 4}, {"w", testdb::Word, 2}, {"d", testdb::DateTime, 8},
        {"c", testdb::Char, 12}, {"v", testdb::VarChar, 24},
    });
    struct Row { std::uint32_t i; std::uint16_t w; std::int64_t d; const char* c; const char* v; bool longText; };
    const Row rows[] = {
        {5, 300, Stamp(86400), "\xE1\xE5\xF0\xE5\xE7\xE0", "Ivanov Ivan Petrovich", false},  // береза
        {0xFFFFFFFFu, 2, Stamp(-86400), "\xC0\xED\xED\xE0", "ivanov ivan petrovich", false},  // Анна
        {4000000000u, 70, Stamp(0), "\xE0\xED\xED\xE0", "Ivanov Ivan Pavlovich", false},      // анна
        {5, 1, Stamp(9999999999999), "\xB8\xEB\xEA\xE0", "ivanov", false},                    // ёлка (date out of range)
        {0, 2, Stamp(-1), "\xE5\xEB\xEA\xE0", "", false},                                      // елка
        {7, 65535, Stamp(86400), "\xC6\xF3\xEA", "ivanov ivan petrovich, the long one", true},  // Жук
    };
    for (const Row& r : rows) {
        Record rec;
        if (r.i == 0xFFFFFFFFu) rec.Null(); else rec.Int(r.i);
        rec.Word(r.w).DateTime(r.d).Char(r.c, 12);
        if (r.longText) rec.LongVar(b.AddLongText(t, r.v), "", 24);
        else rec.VarChar(r.v, 24);
        rec.Raw(std::string(12, '\x01'));
        b.AddRecord(t, rec);
    }
    Fixture f;
    f.db = test::DatabaseOf(b.Build());
    f.table = FindTable(f.db, "mixed");
    return f;
}

TEST(RecordOrder, KnownOrdersOfEachKind) {
    const Fixture f = MakeFixture();
    ASSERT_NE(f.table, nullptr);
    const TextCollation localeLike = TextCollation::Derive(LocaleLikeCompare);
    struct Case { std::size_t column; bool descending; const TextCollation* collation; std::vector<std::uint32_t> order; };
    const TextCollation bytes = TextCollation::ByteOrder();
    const Case cases[] = {
        // int: <NULL> first, then 0, 5, 5 (ties in stored order), 7, 4000000000 (unsigned).
        {1, false, &bytes, {1, 4, 0, 3, 5, 2}},
        {1, true, &bytes, {2, 5, 0, 3, 4, 1}},
        // word by value, ties in stored order both ways.
        {2, false, &bytes, {3, 1, 4, 2, 0, 5}},
        {2, true, &bytes, {5, 0, 2, 1, 4, 3}},
        // date-time: out of range (empty) first, then before 1970, the epoch, after.
        {3, false, &bytes, {3, 1, 4, 2, 0, 5}},
        {3, true, &bytes, {0, 5, 2, 4, 1, 3}},
        // char, locale-like: анна before Анна, береза, елка, ёлка, Жук.
        {4, false, &localeLike, {2, 1, 0, 4, 3, 5}},
        {4, true, &localeLike, {5, 3, 4, 0, 1, 2}},
        // char by bytes: ё (B8) first, capitals (C0-DF) before small letters.
        {4, false, &bytes, {3, 1, 5, 2, 0, 4}},
        // varchar: the same first eight letters; a long text; case only after the letters.
        {5, false, &localeLike, {4, 3, 2, 1, 0, 5}},
        {5, true, &localeLike, {5, 0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.column) + (c.descending ? " descending" : " ascending"));
        const auto order = SortRecordsByColumn(f.db, *f.table, c.column, c.descending, *c.collation);
        ASSERT_TRUE(order.has_value());
        EXPECT_EQ(*order, c.order);
    }
}

// In Unicode mode a text column sorts by the texts the typed values give: a
// character the code page has by its weights, one it lacks after every such
// character, by code point; texts longer than a key holds among short ones;
// an edit by its UTF-8 text.
TEST(RecordOrder, UnicodeTextsBeyondTheCodePage) {
    DatabaseBuilder b;
    auto& t = b.AddTable("notes", 41, {{"t", testdb::NVarChar, 40}});
    const std::u16string texts[] = {u"Cafe", u"Café", u"日本", u"cafe", u"Жук", u"本 edited", u"", u"Caf", u"本"};
    for (const std::u16string& text : texts) b.AddRecord(t, Record().NVarChar(text, 40).Raw(std::string(12, '\x01')));
    const Database db = test::DatabaseOf(b.Build());
    const Table* table = FindTable(db, "notes");
    ASSERT_NE(table, nullptr);
    const TextCollation localeLike = TextCollation::Derive(LocaleLikeCompare);
    const EditedTexts edits{{5, "Ёж"}};
    const auto up = SortRecordsByColumn(db, *table, 1, false, localeLike, {}, edits, TextMode::Unicode);
    ASSERT_TRUE(up.has_value());
    EXPECT_EQ(*up, (std::vector<std::uint32_t>{6, 7, 3, 0, 1, 5, 4, 2, 8}));
    const auto down = SortRecordsByColumn(db, *table, 1, true, localeLike, {}, edits, TextMode::Unicode);
    ASSERT_TRUE(down.has_value());
    EXPECT_EQ(*down, (std::vector<std::uint32_t>{8, 2, 4, 5, 1, 0, 3, 7, 6}));
    // The weights of single characters.
    EXPECT_LT(localeLike.CompareUtf8("Cafe", "Café"), 0);
    EXPECT_LT(localeLike.CompareUtf8("cafe", "Cafe"), 0);
    EXPECT_LT(localeLike.CompareUtf8("Жук", "é"), 0);
    EXPECT_LT(localeLike.CompareUtf8("日", "本"), 0);
    EXPECT_EQ(localeLike.CompareUtf8("ёж", "ёж"), 0);
    EXPECT_EQ(localeLike.CompareUtf8("ё\u00ADж", "ёж"), 0);  // the soft hyphen left out
}

// Edited cells sort by their shown text, in each kind of column.
TEST(RecordOrder, EditedCellsSortByTheirShownText) {
    const Fixture f = MakeFixture();
    ASSERT_NE(f.table, nullptr);
    const TextCollation bytes = TextCollation::ByteOrder();
    struct Case { const char* what; std::size_t column; bool descending; EditedTexts edits; std::vector<std::uint32_t> order; };
    const Case cases[] = {
        // int: "6" between 5 and 7; "<NULL>" with the NULL; a word after every number.
        {"int", 1, false, {{2, "6"}, {4, "<NULL>"}, {0, "abc"}}, {1, 4, 3, 2, 5, 0}},
        {"int descending", 1, true, {{2, "6"}, {4, "<NULL>"}, {0, "abc"}}, {0, 5, 2, 3, 1, 4}},
        // word: an empty text first; a number too large for any value is text.
        {"word", 2, false, {{5, ""}, {0, "99999999999999999999"}}, {5, 3, 1, 4, 2, 0}},
        // date-time: a date in the locale's format is text after every date; empty first.
        {"date-time", 3, false, {{5, "01.01.2000"}, {2, ""}}, {2, 3, 1, 4, 0, 5}},
        // char by bytes: the edit's text takes the stored one's place.
        {"char", 4, false, {{5, "A"}, {3, "\xFF"}}, {5, 1, 2, 0, 4, 3}},
        // the trailer: hexadecimal digits as bytes, either case; other text after.
        {"trailer", 6, false, {{4, "00"}, {2, "01010101010101010101010102"}, {0, "zz"}}, {4, 1, 3, 5, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto order = SortRecordsByColumn(f.db, *f.table, c.column, c.descending, bytes, {}, c.edits);
        ASSERT_TRUE(order.has_value());
        EXPECT_EQ(*order, c.order);
    }
}

TEST(RecordOrder, StopsWhenTold) {
    // Enough records for progress to be told during the key pass.
    DatabaseBuilder b;
    auto& t = b.AddTable("many", 41, {{"i", testdb::Int, 4}});
    for (std::uint32_t k = 0; k < 70000; ++k) b.AddRecord(t, Record().Int(70000 - k).Raw(std::string(12, '\0')));
    const Database db = test::DatabaseOf(b.Build());
    const Table* table = FindTable(db, "many");
    ASSERT_NE(table, nullptr);
    std::vector<double> told;
    const auto stop = SortRecordsByColumn(db, *table, 1, false, TextCollation::ByteOrder(), [&](double done) {
        told.push_back(done);
        return false;
    });
    EXPECT_FALSE(stop.has_value());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_GT(told[0], 0.0);
    EXPECT_LT(told[0], 1.0);
    told.clear();
    const auto done = SortRecordsByColumn(db, *table, 1, false, TextCollation::ByteOrder(), [&](double d) {
        told.push_back(d);
        return true;
    });
    ASSERT_TRUE(done.has_value());
    ASSERT_EQ(done->size(), 70000u);
    EXPECT_EQ(done->front(), 69999u);
    EXPECT_EQ(done->back(), 0u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), 1.0);
}

}  // namespace
}  // namespace qelm
