// Deleted records found again, checked against the truth the generator keeps
// beside each file: over the records reported at high or medium confidence,
// nothing where nothing was deleted and every value the one the record had
// while it was live; and nearly every whole deleted record found.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "DeletedRecords.h"
#include "Fixtures.h"
#include "RecordRecovery.h"
#include "TypedRecord.h"

namespace qelm::test {
namespace {

using Key = std::pair<std::string, std::uint64_t>;  // table, offset

// A record's values as comparable text: type and value per field, then the trailer.
std::string ValuesText(const TypedRecord& r) {
    std::string s;
    const auto one = [&](const FieldValue& v) {
        s += std::to_string(static_cast<int>(v.Type)) + ":";
        switch (v.Type) {
            case ValueType::Integer:
            case ValueType::DateTime: s += std::to_string(v.Integer); break;
            case ValueType::Text: s += v.Text; break;
            case ValueType::Bytes:
                for (std::uint8_t b : v.Raw) s += std::to_string(b) + ".";
                break;
            case ValueType::Null: break;
        }
        s += "|";
    };
    for (const FieldValue& v : r.Fields) one(v);
    one(r.Trailer);
    return s;
}

// Every live record of every table, by table and offset.
std::map<Key, std::string> LiveValues(const Database& db) {
    std::map<Key, std::string> out;
    for (const Table& t : db.Tables)
        DecodeTypedRecords(db, t, [&](const TypedRecord& r) { out[{t.Name(), r.Offset}] = ValuesText(r); });
    return out;
}

struct Score {
    std::uint64_t reported = 0, right = 0, truth = 0, found = 0;
    std::vector<std::string> wrong;  // what was reported that should not have been
    double Precision() const { return reported ? double(right) / double(reported) : 1.0; }
    double Recall() const { return truth ? double(found) / double(truth) : 1.0; }
    void Add(const Score& o) {
        reported += o.reported, right += o.right, truth += o.truth, found += o.found;
        wrong.insert(wrong.end(), o.wrong.begin(), o.wrong.end());
    }
};

Score Evaluate(std::uint32_t seed, std::size_t records) {
    const testdb::DeletedDatabase d = testdb::MakeDeletedDatabase({seed, records});
    const Database before = DatabaseOf(d.before);
    const Database after = DatabaseOf(d.after);
    const std::map<Key, std::string> was = LiveValues(before);
    std::map<Key, std::string> deleted, noise;
    for (const auto& e : d.truth.deleted) deleted[{e.table, e.offset}] = e.kind;
    for (const auto& e : d.truth.noise) noise[{e.table, e.offset}] = e.kind;

    Score s;
    s.truth = deleted.size();
    RecordRecovery recovery(after);
    std::set<Key> found;
    for (const Table& t : after.Tables) {
        recovery.ForEach(
            t,
            [&](const TypedRecord& r, const RecoveredInfo& info) {
                ++s.reported;
                const Key key{t.Name(), r.Offset};
                const auto truth = deleted.find(key);
                const auto live = was.find(key);
                if (truth != deleted.end() && live != was.end() && live->second == ValuesText(r)) {
                    ++s.right;
                    found.insert(key);
                    return;
                }
                const auto n = noise.find(key);
                s.wrong.push_back("seed " + std::to_string(seed) + " " + t.Name() + " @" + std::to_string(r.Offset) + " " +
                                  std::string(RecoveryMethodName(info.Method)) + " " +
                                  std::string(ConfidenceName(info.Level)) + " (" +
                                  (n != noise.end() ? n->second : truth != deleted.end() ? "wrong values" : "not deleted") +
                                  "): " + info.Reasons);
            },
            Confidence::Medium);
    }
    s.found = found.size();
    return s;
}

TEST(RecordRecovery, GeneratedPhoneTablesMeetThePrecisionAndRecallGoals) {
    Score total;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) total.Add(Evaluate(seed, 240));
    std::printf("recovery over 12 generated files: precision %.4f (%llu of %llu), recall %.4f (%llu of %llu)\n",
                total.Precision(), static_cast<unsigned long long>(total.right),
                static_cast<unsigned long long>(total.reported), total.Recall(),
                static_cast<unsigned long long>(total.found), static_cast<unsigned long long>(total.truth));
    for (const std::string& w : total.wrong) ADD_FAILURE() << w;
    EXPECT_GE(total.Precision(), 0.99);
    EXPECT_GE(total.Recall(), 0.95);
    EXPECT_GT(total.truth, 500u);
}

}  // namespace
}  // namespace qelm::test
