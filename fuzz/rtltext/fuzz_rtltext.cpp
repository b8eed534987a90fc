// Feeds arbitrary bytes to the text readers of the run-time helpers and checks
// the invariants that must hold for any input: 1252 bytes survive a trip
// through UTF-8, CommaText reads back what it wrote, and parsers either
// succeed with a sane value or raise EConvertError.
#include "rtl/Ansi.h"
#include "rtl/Classes.h"
#include "rtl/DateTime.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);

    std::string ansi = Utf8ToAnsi(s);
    if (Utf8ToAnsi(AnsiToUtf8(ansi)) != ansi) std::abort();
    if (Utf16ToAnsi(AnsiToUtf16(s)) != s) std::abort();

    TStringList l;
    l.SetText(s);
    TStringList c;
    c.SetCommaText(s);
    TStringList back;
    back.SetCommaText(c.CommaText());
    if (back.Count() != c.Count()) std::abort();
    for (int i = 0; i < c.Count(); ++i)
        if (back[i] != c[i]) std::abort();

    static const TFormatSettings en = TFormatSettings::English();
    static const TFormatSettings de = [] {
        TFormatSettings f;
        f.ShortDateFormat = "dd/mm/yyyy";
        f.DateSeparator = '.';
        return f;
    }();
    for (const TFormatSettings* fs : {&en, &de}) {
        TDateTime v;
        if (TryStrToDateTime(s, v, *fs) && !std::isfinite(v)) std::abort();
        (void)FormatDateTime(s.substr(0, 256), 38000.5, *fs);
    }
    int i;
    (void)TryStrToInt(s, i);
    if (size < 64) {
        try {
            (void)Format(s, {1, "text", 2.5}, en);
        } catch (const EConvertError&) {
        }
    }
    return 0;
}
