#pragma once
// libxlsxwriter prints the numbers of a workbook's XML (cell values, column
// widths, page margins) with printf, which takes the decimal separator from
// the locale: under a locale with a decimal comma (the window runs in the
// user's, ru_RU among them) it would write "0,7", which no reader takes.
// While a guard lives, this thread formats numbers in the "C" locale; the
// thread's own locale comes back afterwards. Other threads are untouched.
#include <clocale>
#include <locale.h>

namespace qelm {

class ClassicNumbers {
public:
    ClassicNumbers() : classic_(::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {
        if (classic_ != static_cast<locale_t>(0)) previous_ = ::uselocale(classic_);
    }
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;
    ~ClassicNumbers() {
        if (classic_ == static_cast<locale_t>(0)) return;
        ::uselocale(previous_);
        ::freelocale(classic_);
    }

private:
    locale_t classic_;
    locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace qelm
