#pragma once

#include <locale>
#include <string>

namespace orvix::test
{
/** While it lives, the program's global C++ locale writes numbers the German way ("1.345,25"), as a host,
    or another plug-in in the host's process, may set it. Made from the "C" locale, so no system locale
    needs to be installed. */
class ScopedDecimalCommaLocale
{
public:
    ScopedDecimalCommaLocale() : previous (std::locale::global (std::locale (std::locale::classic(), new Punctuation))) {}
    ~ScopedDecimalCommaLocale() { std::locale::global (previous); }

    ScopedDecimalCommaLocale (const ScopedDecimalCommaLocale&) = delete;
    ScopedDecimalCommaLocale& operator= (const ScopedDecimalCommaLocale&) = delete;

private:
    struct Punctuation : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };

    std::locale previous;
};
} // namespace orvix::test
