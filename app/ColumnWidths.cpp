#include "ColumnWidths.h"

#include <bit>

static_assert(std::endian::native == std::endian::little, "a word's lowest byte is the text's first");

ColumnWidths::ColumnWidths(const TextWidth& measure, std::size_t cols)
    : measure_(measure), maxAdvance_(measure.MaxAdvance()), maxDigit64_(measure.MaxDigitAdvance64()),
      maxAscii64_(measure.MaxAsciiAdvance64()),
      digitLowBits_([&] {
          for (unsigned char d = '0'; d <= '9'; ++d)
              if (measure.Advance64(d) < 0 || measure.Advance64(d) != measure.Advance64('0')) return 0u;
          return 0x0Fu;
      }()),
      widest_(std::max<std::size_t>(cols, 1), 0),
      last_(widest_.size()),
      probes_(widest_.size()) {
    // A widest advance of 0 (no font) leaves every column at 0, as any
    // text's length times it.
    if (maxAdvance_ <= 0)
        for (Probe& p : probes_) p.fits = NoShape;
}

void ColumnWidths::AddUnlike(std::size_t col, std::string_view ansi) {
    const int widest = widest_[col];
    const auto n = static_cast<std::int64_t>(ansi.size());
    if (((n * maxAscii64_ + 32) >> 6) <= widest && PrintableAscii(ansi)) return;
    if (((n * maxDigit64_ + 32) >> 6) <= widest && Digits(ansi)) return;
    Last& last = last_[col];
    for (const Kept& kept : last.earlier)
        if (kept.length == ansi.size() && SameShape(kept, ansi)) return;
    if (last.sum64 < 0 || last.text.size() != ansi.size() || !Update(last, ansi)) {
        last.sum64 = measure_.Sum64(ansi);
        last.text.assign(ansi);
    }
    Probe& probe = probes_[col];
    // The shape of the text before it joins the earlier ones, in turn.
    if (probe.last.length != NoShape) {
        const std::size_t slot = last.nextEarlier++ % EarlierShapes;
        last.earlierShapes[slot] = last.shape;
        last.earlier[slot] = {probe.last.length, probe.last.shortShape, last.earlierShapes[slot].data()};
    }
    // The shape of the text now last, byte by byte (as Shape makes it word
    // by word).
    last.shape.resize(last.text.size());
    for (std::size_t i = 0; i < last.text.size(); ++i) {
        const char c = last.text[i];
        last.shape[i] = c >= '0' && c <= '9' ? static_cast<char>(c & ~static_cast<char>(digitLowBits_)) : c;
    }
    // A text measured by the font's own metrics has no shape to compare.
    probe.last = {last.sum64 < 0 ? NoShape : last.shape.size(),
                  last.shape.size() < 8 ? ShortWord(last.shape.data(), last.shape.size(), 0) : 0, last.shape.data()};
    Widen(col, last.sum64 < 0 ? measure_.Width(ansi) : static_cast<int>((last.sum64 + 32) >> 6));
}

bool ColumnWidths::Update(Last& last, std::string_view ansi) const {
    char* old = last.text.data();
    const char* now = ansi.data();
    const std::size_t n = ansi.size();
    // The advance of byte `j` of the text replaced by that of `now`'s.
    const auto replace = [&](std::size_t j) {
        const std::int32_t added = measure_.Advance64(static_cast<unsigned char>(now[j]));
        if (added < 0) return false;
        last.sum64 += added - measure_.Advance64(static_cast<unsigned char>(old[j]));
        old[j] = now[j];
        return true;
    };
    if (n < 8) {
        if (ShortWord(old, n, 0) == ShortWord(now, n, 0)) return true;
        for (std::size_t j = 0; j < n; ++j)
            if (old[j] != now[j] && !replace(j)) return false;
        return true;
    }
    // Eight bytes at a time, the last word overlapping the one before it
    // (its bytes already made equal compare equal); within a word only the
    // bytes that differ are visited, lowest first (the loads are
    // little-endian: the lowest byte of the word is the first).
    for (std::size_t i = 0; i < n; i += 8) {
        const std::size_t at = std::min(i, n - 8);
        std::uint64_t a, b;
        std::memcpy(&a, old + at, 8);
        std::memcpy(&b, now + at, 8);
        std::uint64_t diff = a ^ b;
        while (diff != 0) {
            const unsigned k = static_cast<unsigned>(std::countr_zero(diff)) >> 3;
            if (!replace(at + k)) return false;
            diff &= ~(std::uint64_t(0xFF) << (k * 8));
        }
    }
    return true;
}
