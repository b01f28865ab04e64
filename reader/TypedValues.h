#pragma once
// The typed view as a visitor of the record walk: a value per field; texts
// are converted to UTF-8 into one buffer that is reused from record to
// record. Shared by the decoding of live records and the checking of
// recovered ones, so both give the same values for the same bytes.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "AnsiText.h"
#include "RecordWalker.h"
#include "TypedRecord.h"

namespace qelm::detail {

// The UTF-8 texts of the text fields, as the typed view makes them: written
// into a caller's buffer of at least the room given, each returns the end of
// what it wrote. The grid's rows in Unicode mode and a sort by a text column
// in that mode make their texts here too, so they show what the exports write.

// Char: Windows-1251 to UTF-8, zero bytes left out.
inline std::size_t CharTextRoom(Bytes bytes) { return 3 * bytes.size() + 1; }
inline char* WriteCharText(Bytes bytes, char* out) { return AnsiToUtf8SkipZeros(bytes, out); }

// Nchar, nvarchar: UTF-16LE to UTF-8, the head, then the long text, zero
// units left out, an unpaired surrogate as U+FFFD; "<not found>" for a long
// text no page holds.
inline std::size_t WideTextRoom(Bytes head, Bytes longUnits) {
    return 3 * (head.size() / 2 + longUnits.size() / 2) + NotFoundText.size() + 4;
}
inline char* WriteWideText(Bytes head, LongText state, Bytes longUnits, char* out) {
    Utf16ToUtf8Writer writer;
    char* end = writer.Put(head, out);
    if (state == LongText::Found) end = writer.Put(longUnits, end);
    end = writer.Finish(end);
    if (state == LongText::NotFound) end = std::copy(NotFoundText.begin(), NotFoundText.end(), end);
    return end;
}

// Varchar: the stored bytes with zeros left out, the long text joined to the
// head, then kept as UTF-8 when well-formed (the common case) or repaired
// with U+FFFD.
inline std::size_t VarTextRoom(Bytes head, Bytes longBytes) {
    return 4 * (head.size() + longBytes.size() + NotFoundText.size()) + 1;
}
inline char* WriteVarText(Bytes head, LongText state, Bytes longBytes, char* out) {
    char* end = out;
    unsigned any = 0;
    const auto copy = [&](Bytes bytes) {
        for (const std::uint8_t b : bytes) {
            *end = static_cast<char>(b);
            end += b != 0;
            any |= b;
        }
    };
    copy(head);
    if (state == LongText::Found) copy(longBytes);
    else if (state == LongText::NotFound) end = std::copy(NotFoundText.begin(), NotFoundText.end(), end);
    if (any >= 0x80) {
        // The repaired text goes after the stored one (three bytes at most
        // per stored byte), then moves down over it.
        const std::string_view stored(out, static_cast<std::size_t>(end - out));
        char* repaired = RepairUtf8(stored, end);
        const std::size_t length = static_cast<std::size_t>(repaired - end);
        std::memmove(out, end, length);
        end = out + length;
    }
    return end;
}

// One of the above into `text`, replacing what it held.
template <typename Write>
void AssignText(std::string& text, std::size_t room, Write write) {
    text.resize(room);
    text.resize(static_cast<std::size_t>(write(text.data()) - text.data()));
}

// The typed view: a value per field; texts are converted to UTF-8 into one
// buffer that is reused from record to record.
class TypedValues {
public:
    explicit TypedValues(std::size_t fieldCount) : values_(fieldCount) {}

    std::span<const FieldValue> Fields() const { return values_; }
    const FieldValue& Trailer() const { return trailer_; }
    // Starts the next record in the same buffer.
    void Restart() { used_ = 0; }

    void Number(std::size_t i, std::optional<std::uint64_t> v) { SetInteger(i, v); }
    void Int(std::size_t i, std::optional<std::uint64_t> v) {
        SetInteger(i, v && *v != 0xFFFFFFFFu ? v : std::nullopt);
    }
    void DateTime(std::size_t i, std::optional<std::int64_t> v, bool inRange) {
        FieldValue& f = values_[i];
        if (v && inRange) {
            f.Type = ValueType::DateTime;
            f.Integer = *v;
        } else {
            f.Type = ValueType::Null;
        }
    }
    void Char(std::size_t i, Bytes bytes) {
        char* out = Room(i, CharTextRoom(bytes));
        SetText(i, out, WriteCharText(bytes, out));
    }
    void Wide(std::size_t i, Bytes head, LongText state, Bytes longUnits) {
        char* out = Room(i, WideTextRoom(head, longUnits));
        SetText(i, out, WriteWideText(head, state, longUnits, out));
    }
    void Var(std::size_t i, Bytes head, LongText state, Bytes longBytes) {
        char* out = Room(i, VarTextRoom(head, longBytes));
        SetText(i, out, WriteVarText(head, state, longBytes, out));
    }
    void Raw(std::size_t i, Bytes bytes) {
        FieldValue& f = values_[i];
        f.Type = ValueType::Bytes;
        f.Raw = bytes;
    }
    void Missing(std::size_t i) { values_[i].Type = ValueType::Null; }
    void Trailer(std::optional<Bytes> bytes) {
        trailer_.Type = bytes ? ValueType::Bytes : ValueType::Null;
        trailer_.Raw = bytes.value_or(Bytes{});
    }

private:
    void SetInteger(std::size_t i, std::optional<std::uint64_t> v) {
        FieldValue& f = values_[i];
        if (v) {
            f.Type = ValueType::Integer;
            f.Integer = static_cast<std::int64_t>(*v);
        } else {
            f.Type = ValueType::Null;
        }
    }

    // Room for `bytes` more bytes of text for field `i`. When the buffer
    // must grow, the texts of the fields before `i` move with it.
    char* Room(std::size_t i, std::size_t bytes) {
        if (capacity_ - used_ < bytes) {
            const std::size_t capacity = std::max({capacity_ * 2, used_ + bytes, std::size_t{64} << 10});
            auto grown = std::make_unique_for_overwrite<char[]>(capacity);
            if (used_ > 0) std::memcpy(grown.get(), text_.get(), used_);
            for (std::size_t k = 0; k < i; ++k) {
                FieldValue& f = values_[k];
                if (f.Type == ValueType::Text && !f.Text.empty())
                    f.Text = std::string_view(grown.get() + (f.Text.data() - text_.get()), f.Text.size());
            }
            text_ = std::move(grown);
            capacity_ = capacity;
        }
        return text_.get() + used_;
    }
    void SetText(std::size_t i, char* begin, char* end) {
        FieldValue& f = values_[i];
        f.Type = ValueType::Text;
        f.Text = std::string_view(begin, static_cast<std::size_t>(end - begin));
        used_ += f.Text.size();
    }

    std::vector<FieldValue> values_;
    FieldValue trailer_;
    std::unique_ptr<char[]> text_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};


}  // namespace qelm::detail
