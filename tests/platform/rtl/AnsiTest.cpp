// Code page 1252 conversions and case rules, independent of the locale.
#include "rtl/Ansi.h"

#include <QString>
#include <clocale>

#include <gtest/gtest.h>

namespace {

// Every byte 0x80..0x9F and its Unicode character (the five undefined bytes
// map to the C1 control of the same number).
const char16_t kExpected[32] = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

TEST(Ansi, EveryByteFrom80To9F) {
    for (int b = 0x80; b <= 0x9F; ++b) {
        std::string one(1, static_cast<char>(b));
        std::u16string u = AnsiToUtf16(one);
        ASSERT_EQ(u.size(), 1u);
        EXPECT_EQ(u[0], kExpected[b - 0x80]) << std::hex << b;
        EXPECT_EQ(Utf16ToAnsi(u), one) << std::hex << b;
        std::string utf8 = AnsiToUtf8(one);
        EXPECT_EQ(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())),
                  QString(QChar(kExpected[b - 0x80])));
        EXPECT_EQ(Utf8ToAnsi(utf8), one) << std::hex << b;
        EXPECT_EQ(QStringToAnsi(AnsiToQString(one)), one);
    }
}

TEST(Ansi, AllBytesRoundTripAndLatin1IsIdentity) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
    EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(all)), all);
    EXPECT_EQ(AnsiToUtf8("caf\xe9"), "caf\xc3\xa9");
    EXPECT_EQ(AnsiToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Ansi, UnmappableAndMalformedBecomeQuestionMarks) {
    EXPECT_EQ(Utf16ToAnsi(u"\u0100x"), "?x");                        // Ā is not in 1252
    EXPECT_EQ(Utf16ToAnsi(u"\U0001F600"), "?");                      // one '?' for a surrogate pair
    EXPECT_EQ(Utf16ToAnsi(std::u16string(1, 0xD800) + u"a"), "?a");  // lone surrogate
    EXPECT_EQ(Utf8ToAnsi("\xe2\x82\xac"), "\x80");                   // €
    EXPECT_EQ(Utf8ToAnsi("\xd0\x96"), "?");                          // Cyrillic Ж
    EXPECT_EQ(Utf8ToAnsi("\xf0\x9f\x98\x80!"), "?!");
    EXPECT_EQ(Utf8ToAnsi("\xc3"), "?");  // truncated
    EXPECT_EQ(Utf8ToAnsi("\xc3x"), "?x");
    EXPECT_EQ(Utf8ToAnsi("\x80x"), "?x");        // stray continuation byte
    EXPECT_EQ(Utf8ToAnsi("\xc0\xaf"), "?");      // overlong '/'
    EXPECT_EQ(Utf8ToAnsi("\xed\xa0\x80"), "?");  // encoded surrogate
    EXPECT_EQ(Utf8ToAnsi("\xff"), "?");
}

TEST(Ansi, CaseMappingIgnoresTheProcessLocale) {
    const char* saved = std::setlocale(LC_ALL, nullptr);
    std::string keep = saved ? saved : "C";
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(AnsiUpperCase("abc \xe9\xe0\xfe\x9a\x9c\x9e\xff \xf7\xdf\xb5"),
              "ABC \xc9\xc0\xde\x8a\x8c\x8e\x9f \xf7\xdf\xb5");
    EXPECT_EQ(AnsiLowerCase("ABC \xc9\xc0\xde\x8a\x8c\x8e\x9f \xd7"), "abc \xe9\xe0\xfe\x9a\x9c\x9e\xff \xd7");
    EXPECT_EQ(AnsiCompareText("\xc9t\xc9", "\xe9T\xe9"), 0);
    EXPECT_TRUE(AnsiSameText("Toolbar", "TOOLBAR"));
    EXPECT_FALSE(AnsiSameText("Toolbar", "Toolbar "));
    EXPECT_LT(AnsiCompareText("apple", "Banana"), 0);
    EXPECT_GT(AnsiCompareText("b", "A"), 0);
    EXPECT_LT(AnsiCompareText("ab", "abc"), 0);
    EXPECT_LT(AnsiCompareStr("B", "a"), 0);  // case-sensitive: plain byte order
    EXPECT_NE(AnsiCompareStr("a", "A"), 0);
    std::setlocale(LC_ALL, keep.c_str());
}

// The whole code page in one table: each byte's character, and its upper
// and lower case taken from Unicode's simple case mapping (Qt's, which knows
// no locale) wherever the other case exists in 1252.
TEST(Ansi, EveryByteByTheTable) {
    auto toByte = [](char16_t u) -> int {
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
        for (int i = 0; i < 32; ++i)
            if (kExpected[i] == u) return 0x80 + i;
        return -1;
    };
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const char16_t u = b >= 0x80 && b < 0xA0 ? kExpected[b - 0x80] : static_cast<char16_t>(b);
        SCOPED_TRACE(b);
        EXPECT_EQ(AnsiToUtf16(one), std::u16string(1, u));
        EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(one)), one);
        EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(one)), one);
        EXPECT_EQ(Utf8ToUtf16(AnsiToUtf8(one)), std::u16string(1, u));
        EXPECT_EQ(QStringToAnsi(AnsiToQString(one)), one);

        const int upper = toByte(QChar(u).toUpper().unicode());
        const int lower = toByte(QChar(u).toLower().unicode());
        EXPECT_EQ(static_cast<unsigned char>(AnsiUpperChar(one[0])), upper < 0 ? b : upper);
        EXPECT_EQ(static_cast<unsigned char>(AnsiLowerChar(one[0])), lower < 0 ? b : lower);
    }
}

// The one case-insensitive order, and its key: plain byte order of the keys
// is the order of the texts.
TEST(Ansi, CompareTextOrder) {
    struct {
        const char* a;
        const char* b;
        int sign;
    } const cases[] = {
        {"_A", "aA", -1},  // the punctuation between the alphabets sorts before letters
        {"MY_TYPE", "MYTYPE", -1},
        {"[", "a", -1},
        {"`", "A", -1},
        {"{", "z", 1},  // the punctuation after 'z' sorts after them
        {"Toolbar", "TOOLBAR", 0},
        {"\xc9t\xc9", "\xe9T\xe9", 0},  // \xc9 and \xe9 are one letter in two cases
        {"\x8a\x8c\x8e\x9f", "\x9a\x9c\x9e\xff", 0},
        {"z", "\xe0", -1},  // letters beyond ASCII follow by their byte
        {"apple", "Banana", -1},
        {"ab", "abc", -1},
        {"", "", 0},
        {"0x0009", "0x000A", -1},  // hex keys sort by number
        {"0x7FFF - B", "0x80000001 - A", -1},
    };
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(sign(AnsiCompareText(c.a, c.b)), c.sign);
        EXPECT_EQ(sign(AnsiCompareText(c.b, c.a)), -c.sign);
        EXPECT_EQ(sign(AnsiCompareKey(c.a).compare(AnsiCompareKey(c.b))), c.sign);
        EXPECT_EQ(AnsiSameText(c.a, c.b), c.sign == 0);
    }
}

TEST(Ansi, Utf8ToUtf16KeepsWhat1252Lacks) {
    EXPECT_EQ(Utf8ToUtf16("\xd0\x96x"), u"\u0416x");
    EXPECT_EQ(Utf8ToUtf16("\xf0\x9f\x98\x80"), u"\U0001F600");
    EXPECT_EQ(Utf8ToUtf16("\xc3x\x80\xc0\xaf"), u"?x??");
}

TEST(Ansi, FileNamesAreUtf8Bytes) {
    std::string name = "/tmp/caf\xc3\xa9 x.txt";
    QString q = FileNameToQString(name);
    EXPECT_EQ(q, QString::fromUtf8("/tmp/caf\xc3\xa9 x.txt"));
    EXPECT_EQ(QStringToFileName(q), name);
}

// Lines of files show as UTF-8 when they are valid UTF-8 and as 1252
// otherwise; stored texts stay 1252 unless 1252 lacks a character.
TEST(Ansi, FileTextAndStoredText) {
    const struct {
        const char* bytes;
        const char* shown;  // UTF-8
    } lines[] = {{"caf\xc3\xa9", "caf\xc3\xa9"},
                 {"caf\xe9", "caf\xc3\xa9"},  // 1252
                 {"\xe4\xb8\xad x", "\xe4\xb8\xad x"},
                 {"\xc3\xa9\xe9", "\xc3\x83\xc2\xa9\xc3\xa9"},      // not all valid: all 1252
                 {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},  // a surrogate is no UTF-8
                 {"plain", "plain"}};
    for (const auto& l : lines) {
        EXPECT_EQ(FileTextToQString(l.bytes), QString::fromUtf8(l.shown)) << l.bytes;
        EXPECT_EQ(FileTextToAnsi(l.bytes), QStringToAnsi(QString::fromUtf8(l.shown))) << l.bytes;
    }
    EXPECT_EQ(QStringToFileText(QString::fromUtf8("caf\xc3\xa9 \xe4\xb8\xad")), "caf\xc3\xa9 \xe4\xb8\xad");

    const struct {
        const char* text;    // UTF-8
        const char* stored;  // the bytes kept
    } kept[] = {{"caf\xc3\xa9", "caf\xe9"},
                {"\xe2\x82\xac 5", "\x80 5"},
                {"\xe4\xb8\xad", "\xe4\xb8\xad"},
                {"\xce\xa9x", "\xce\xa9x"},
                {"\xc3\x83\xc2\xa9", "\xc3\xa9"},  // "Ã©" is 1252, though its bytes are valid UTF-8
                {"?", "?"}};
    for (const auto& k : kept) {
        EXPECT_EQ(QStringToAnsiOrUtf8(QString::fromUtf8(k.text)), k.stored) << k.text;
        EXPECT_EQ(AnsiOrUtf8ToQString(k.stored), QString::fromUtf8(k.text)) << k.text;
    }
}

}  // namespace
