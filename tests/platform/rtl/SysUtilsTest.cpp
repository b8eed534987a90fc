// Format's forms against the class library's results, integer conversions
// and their errors.
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace {

// The C++ type of each literal in the braces matters as much as its value: it decides whether an
// argument counts as 32 or 64 bits wide, and which conversion letters accept it.
TEST(Format, IntegerForms) {
    const TFormatSettings fs = TFormatSettings::English();
    EXPECT_EQ(Format("%d", {42}, fs), "42");
    EXPECT_EQ(Format("%d", {-42}, fs), "-42");
    EXPECT_EQ(Format("%4d|", {7}, fs), "   7|");
    EXPECT_EQ(Format("%-5d|", {-3}, fs), "-3   |");
    // Precision is a minimum count of digits filled with zeros, so 7 becomes 0007 and the width of
    // 4 has nothing left to pad.
    EXPECT_EQ(Format("%4.4d", {7}, fs), "0007");
    EXPECT_EQ(Format("%4.4d", {-5}, fs), "-0005");  // the sign is not a digit
    EXPECT_EQ(Format("%02.2d:%02.02d", {5, 9}, fs), "05:09");
    EXPECT_EQ(Format("%5.3d|", {7}, fs), "  007|");
    EXPECT_EQ(Format("%05.3d|", {7}, fs), "  007|");  // a precision wins over a leading zero
    EXPECT_EQ(Format("%02d", {0}, fs), "00");
    EXPECT_EQ(Format("%02d", {100}, fs), "100");
    // A leading zero on the width fills the whole field, sign included: -4 in three columns is
    // -04, while a precision of 3 would give -004.
    EXPECT_EQ(Format("%03d", {-4}, fs), "-04");
    EXPECT_EQ(Format("%09.9d", {1234}, fs), "000001234");
    EXPECT_EQ(Format("%d", {int64_t(-9000000000)}, fs), "-9000000000");
    // A negative int is read as its 32-bit pattern, so -1 gives 2^32 - 1.
    EXPECT_EQ(Format("%u", {-1}, fs), "4294967295");
    EXPECT_EQ(Format("%u", {3000000000u}, fs), "3000000000");
    EXPECT_EQ(Format("%x", {255}, fs), "FF");  // hex is upper case whatever the letter
    EXPECT_EQ(Format("%X", {255}, fs), "FF");
    EXPECT_EQ(Format("%.08x", {255}, fs), "000000FF");
    EXPECT_EQ(Format("%4.4x", {0xABC}, fs), "0ABC");
    EXPECT_EQ(Format("%8.8x", {-1}, fs), "FFFFFFFF");
    EXPECT_EQ(Format("%x", {int64_t(-1)}, fs), "FFFFFFFFFFFFFFFF");
    // A star takes its number from the argument list ahead of the value: 4 becomes the precision
    // and 10 the value, giving 000A between the literal 0x and comma.
    EXPECT_EQ(Format("0x%.*x,", {4, 10}, fs), "0x000A,");
    EXPECT_EQ(Format("%*d|", {6, 42}, fs), "    42|");
    EXPECT_EQ(Format("%-*d|", {4, 1}, fs), "1   |");
}

TEST(Format, StringsIndexesAndLiterals) {
    const TFormatSettings fs = TFormatSettings::English();
    std::string s = "abcdef";
    EXPECT_EQ(Format("[%s]", {s}, fs), "[abcdef]");
    EXPECT_EQ(Format("%-6s|", {"ab"}, fs), "ab    |");
    // Precision cuts before width pads: abcdef becomes ab, then three blanks bring it to five
    // columns.
    EXPECT_EQ(Format("%5.2s|", {s}, fs), "   ab|");
    EXPECT_EQ(Format("%-32.32s|", {"x"}, fs), "x" + std::string(31, ' ') + "|");
    EXPECT_EQ(Format("%-32.32s|", {std::string(40, 'y')}, fs), std::string(32, 'y') + "|");
    // An explicit index also moves the running position. After %0:s the plain %s takes argument 1,
    // so b appears twice.
    EXPECT_EQ(Format("%1:s %0:s %s", {"a", "b"}, fs), "b a b");
    EXPECT_EQ(Format("100%% %s", {"done"}, fs), "100% done");
    EXPECT_EQ(Format("%d,%s%s", {3, "text", "\r\n"}, fs), "3,text\r\n");
    EXPECT_EQ(Format("no args", {}, fs), "no args");
    EXPECT_EQ(Format("%s", {static_cast<const char*>(nullptr)}, fs), "");
    EXPECT_EQ(Format("%p", {reinterpret_cast<const void*>(0xFF)}, fs), "00000000000000FF");
}

TEST(Format, FloatForms) {
    const TFormatSettings fs = TFormatSettings::English();
    EXPECT_EQ(Format("%f", {3.14159}, fs), "3.14");
    // 0.125 is exact in binary, so this is a true tie, unlike 2.675 below.
    EXPECT_EQ(Format("%.2f", {0.125}, fs), "0.13");  // decimal half rounds away from zero
    EXPECT_EQ(Format("%.0f|%.0f|%.0f", {0.5, 1.5, 2.5}, fs), "1|2|3");
    EXPECT_EQ(Format("%.2f", {2.675}, fs), "2.67");  // 2.675 is 2.67499.. in binary
    // A negative value that rounds to zero loses its minus sign.
    EXPECT_EQ(Format("%.2f", {-0.001}, fs), "0.00");
    EXPECT_EQ(Format("%.1f", {-2.25}, fs), "-2.3");
    EXPECT_EQ(Format("%2.02f seconds", {3.5}, fs), "3.50 seconds");
    EXPECT_EQ(Format("%8.3f|", {-1.0}, fs), "  -1.000|");
    EXPECT_EQ(Format("%.1f", {99.96}, fs), "100.0");
    EXPECT_EQ(Format("%e", {1.0}, fs), "1.00000000000000E+000");
    EXPECT_EQ(Format("%e", {-12345.678}, fs), "-1.23456780000000E+004");
    // With %e the precision counts all significant digits, including the one before the point, so
    // 3 leaves two decimals.
    EXPECT_EQ(Format("%.3e", {0.000123456}, fs), "1.23E-004");
    // Rounding to three digits carries 9.9996 up to 10.0, which must be rescaled to 1.00 with the
    // exponent raised by one.
    EXPECT_EQ(Format("%.3e", {9.9996}, fs), "1.00E+001");
    EXPECT_EQ(Format("%e", {0.0}, fs), "0.00000000000000E+000");
    EXPECT_EQ(Format("%g", {123.456}, fs), "123.456");
    EXPECT_EQ(Format("%g", {0.1}, fs), "0.1");
    EXPECT_EQ(Format("%g", {1e20}, fs), "1E20");
    EXPECT_EQ(Format("%g", {1e-10}, fs), "1E-10");
    EXPECT_EQ(Format("%g", {0.0}, fs), "0");
    // Three digits cannot hold the four integer digits of 1234.5, so the general form turns to an
    // exponent; the small value on the next line stays in fixed notation.
    EXPECT_EQ(Format("%.3g", {1234.5}, fs), "1.23E3");
    EXPECT_EQ(Format("%.3g", {0.00001234}, fs), "0.0000123");
    EXPECT_EQ(Format("%g", {1234567890123456789.0}, fs), "1.23456789012346E18");
    EXPECT_EQ(FloatToStr(2.5, fs), "2.5");
}

TEST(Format, ThousandsAndCurrency) {
    TFormatSettings fs = TFormatSettings::English();
    EXPECT_EQ(Format("%n", {1234567.891}, fs), "1,234,567.89");
    EXPECT_EQ(Format("%.0n", {1234567.5}, fs), "1,234,568");
    EXPECT_EQ(Format("Scanned %0.0n lines", {1234567}, fs), "Scanned 1,234,567 lines");  // integers too
    EXPECT_EQ(Format("%.0n", {999}, fs), "999");
    EXPECT_EQ(Format("%.0n", {-1000}, fs), "-1,000");
    EXPECT_EQ(Format("%n", {0.5}, fs), "0.50");
    EXPECT_EQ(Format("%m", {1234.5}, fs), "$1,234.50");
    EXPECT_EQ(Format("%m", {-1234.5}, fs), "($1,234.50)");
    fs.ThousandSeparator = '.';
    fs.DecimalSeparator = ',';
    fs.CurrencyString = "\x80";  // the euro sign in code page 1252
    // Format 3 puts the symbol after the amount with a blank between; negative format 8 does the
    // same behind a leading minus, in place of the parentheses above.
    fs.CurrencyFormat = 3;
    fs.NegCurrFormat = 8;
    EXPECT_EQ(Format("%.1n", {1234567.25}, fs), "1.234.567,3");
    EXPECT_EQ(Format("%m", {1234.5}, fs), "1.234,50 \x80");
    EXPECT_EQ(Format("%m", {-2.0}, fs), "-2,00 \x80");
    EXPECT_EQ(Format("%.1f", {0.25}, fs), "0,3");
}

TEST(Format, BadFormatsAndArguments) {
    const TFormatSettings fs = TFormatSettings::English();
    // The message must quote the whole format string, not just the failing part. Failures here are
    // non-fatal, so the remaining cases still run.
    auto expectBad = [](const std::string& fmt, auto&& call) {
        try {
            call();
            ADD_FAILURE() << "no error for " << fmt;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, "Format '" + fmt + "' invalid or incompatible with argument");
        }
    };
    expectBad("%d", [&] { return Format("%d", {"text"}, fs); });
    expectBad("%d", [&] { return Format("%d", {1.5}, fs); });
    // The first %d uses up the only argument, and the second finds none.
    expectBad("%d %d", [&] { return Format("%d %d", {1}, fs); });
    expectBad("%s", [&] { return Format("%s", {1}, fs); });
    expectBad("%q", [&] { return Format("%q", {1}, fs); });
    expectBad("%", [&] { return Format("%", {1}, fs); });
    expectBad("%5", [&] { return Format("%5", {1}, fs); });
    expectBad("%p", [&] { return Format("%p", {1}, fs); });
    expectBad("%f", [&] { return Format("%f", {"1.5"}, fs); });
    // A star needs an integer argument; 2.0 is refused although it is a whole number.
    expectBad("%*d", [&] { return Format("%*d", {2.0, 1}, fs); });
    expectBad("%5:s", [&] { return Format("%5:s", {"a"}, fs); });
    // An enormous width is an error, not a request for a string of that size.
    expectBad("%99999999d", [&] { return Format("%99999999d", {1}, fs); });
}

TEST(IntConversions, TextAndErrors) {
    EXPECT_EQ(IntToStr(-123), "-123");
    // The lowest value has no positive counterpart in 64 bits, so simply negating it before taking
    // digits would overflow.
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    // The digit count is a minimum: 0x12345 keeps its five digits.
    EXPECT_EQ(IntToHex(0x12345, 2), "12345");
    EXPECT_EQ(IntToHex(-1, 1), "FFFFFFFF");
    EXPECT_EQ(IntToHex(int64_t(-1), 1), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(StrToInt("42"), 42);
    EXPECT_EQ(StrToInt("  -17"), -17);
    EXPECT_EQ(StrToInt("+5"), 5);
    EXPECT_EQ(StrToInt("$1F"), 31);
    EXPECT_EQ(StrToInt("0x10"), 16);
    // Hex text may fill all 32 bits and wraps to a negative value, whereas decimal 2147483648 is
    // out of range and listed below as bad.
    EXPECT_EQ(StrToInt("$FFFFFFFF"), -1);
    EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    // Each text must fail both ways: StrToInt throws quoting it unchanged, and StrToIntDef returns
    // the default. Leading blanks are accepted above, but a trailing one is not.
    for (const char* bad : {"", " ", "12a", "2147483648", "1 ", "-", "$", "1.0", "0x"}) {
        try {
            StrToInt(bad);
            ADD_FAILURE() << "no error for '" << bad << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, std::string("'") + bad + "' is not a valid integer value");
        }
        EXPECT_EQ(StrToIntDef(bad, -7), -7);
    }
}

TEST(CaseRoutines, AsciiOnly) {
    // Bytes above 127 pass through unchanged, even where a code page such as 1252 pairs \xe9 with
    // \xc9 as one letter's two cases.
    EXPECT_EQ(UpperCase("abc\xe9z"), "ABC\xe9Z");
    EXPECT_EQ(LowerCase("ABC\xc9Z"), "abc\xc9z");
    EXPECT_EQ(CompareText("abc", "ABD") < 0, true);
    EXPECT_TRUE(SameText("Toolbar", "ToolBar"));
    EXPECT_FALSE(SameText("Toolbar", "Toolbars"));
}

}  // namespace
