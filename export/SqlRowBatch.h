#pragma once
// Rows copied out of the decoder's buffers as the values SQLite binds, so
// that the rows can be inserted on another thread while the decoder goes on:
// a flat list of values, row after row, with the texts and bytes in one
// buffer of their own (a date-time already in its ISO 8601 text).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "LittleEndian.h"

namespace qelm {

struct SqlValue {
    enum class Kind : std::uint8_t { Null, Integer, Text, Blob };
    Kind Type = Kind::Null;
    std::int64_t Integer = 0;  // Integer; for Text and Blob the offset in the batch's buffer
    std::size_t Size = 0;      // Text and Blob: the length in bytes
};

class SqlRowBatch {
public:
    void Clear() {
        values_.clear();
        bytes_.clear();
    }
    std::size_t ValueCount() const { return values_.size(); }
    std::size_t TextBytes() const { return bytes_.size(); }
    const SqlValue& Value(std::size_t i) const { return values_[i]; }
    // Where a Text or Blob value's bytes are; valid until the batch changes.
    const char* Data(const SqlValue& v) const { return bytes_.data() + v.Integer; }

    void AddNull() { values_.push_back({}); }
    void AddInteger(std::int64_t value) { values_.push_back({SqlValue::Kind::Integer, value, 0}); }
    void AddText(std::string_view text) { Add(SqlValue::Kind::Text, text); }
    void AddBlob(Bytes bytes) {
        Add(SqlValue::Kind::Blob, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // A text that `append` writes straight into the buffer; `append` returns
    // false when it wrote nothing and the value is NULL instead.
    template <class Append>
    void AddTextFrom(Append append) {
        const std::size_t start = bytes_.size();
        if (append(bytes_))
            values_.push_back({SqlValue::Kind::Text, static_cast<std::int64_t>(start), bytes_.size() - start});
        else
            AddNull();
    }

private:
    void Add(SqlValue::Kind kind, std::string_view bytes) {
        values_.push_back({kind, static_cast<std::int64_t>(bytes_.size()), bytes.size()});
        bytes_.append(bytes);
    }

    std::vector<SqlValue> values_;
    std::string bytes_;
};

}  // namespace qelm
