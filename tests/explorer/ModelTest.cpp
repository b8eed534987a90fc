// What the model makes of an item's bytes: string blocks as numbered text
// lines in both forms, form files with their header, bitmap files, the
// refusal of pictures for other types, saving over an existing file, and
// the explorer's string table.
#include "ExplorerFixtures.h"

#include "ExplorerStrings.h"
#include "ResInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace lanterix;
using namespace fixtures;

namespace {

// Goes through SaveToStream, so the tests compare what a save would write. For forms and string
// blocks that differs from the stored bytes.
std::string Saved(const TResourceItem* item) {
    TMemoryOut out;
    item->SaveToStream(out);
    return std::string(out.bytes.begin(), out.bytes.end());
}

// Each of the 16 strings is a 16-bit count of UTF-16 units followed by the units. An index missing
// from the map still writes a count of 0, which keeps later strings in their places: {3, "three"}
// alone gives three zero counts, then 5 and its units, then twelve more zeros.
std::vector<uint8_t> WideBlock(const std::map<int, std::u16string>& strings) {
    Bytes b;
    for (int i = 0; i < 16; ++i) {
        auto it = strings.find(i);
        const std::u16string s = it == strings.end() ? u"" : it->second;
        b.u16(uint16_t(s.size()));
        for (char16_t c : s) b.u16(c);
    }
    return b.b;
}

// Items(i) is only the first resource of type i; the others hang from its Children, so the head
// has to be compared separately. Returns null when nothing matches, and most callers dereference
// the result directly, so a wrong name there crashes the test instead of failing it.
const TResourceItem* Find(const TExeImage& img, const std::string& type, const std::string& name) {
    const TResourceList* list = img.ResourceList();
    for (int i = 0; i < list->Count(); ++i) {
        if (list->TypeList[size_t(i)].Name != type) continue;
        const TResourceItem* first = list->Items(i);
        if (first->Name == name) return first;
        for (const auto& c : first->Children)
            if (c.Item->Name == name) return c.Item;
    }
    return nullptr;
}

}  // namespace

TEST(Model, TypeNames) {
    // Number and raw id are passed separately because the text for an unknown type prints the raw
    // id: 240 shows as 0x80F0 or 0x00F0 depending on whether bit 15 is set.
    const struct {
        int number;
        uint16_t raw;
        const char* name;
    } cases[] = {
        {1, 1, "CURSOR"},
        {9, 9, "ACCELERATOR"},
        {11, 11, "MESSAGE TABLE"},
        {12, 12, "GROUP CURSOR"},
        {15, 15, "NAME TABLE"},
        {16, 16, "VERSION"},
        {256, 256, "POP-UP HELP"},
        {0, 0, "Unknown Type: 0x0000"},
        {13, 0x800D, "Unknown Type: 0x800D"},
        {240, 0x80F0, "Unknown Type: 0x80F0"},
        {240, 240, "Unknown Type: 0x00F0"},
        {17, 17, "Unknown Type: 0x0011"},
    };
    for (const auto& c : cases) EXPECT_EQ(ResTypeDisplayName(c.number, c.raw), c.name) << c.number;
    EXPECT_EQ(ResTypeName(17), "Unknown Type");
    EXPECT_EQ(ResTypeName(0), "Unknown Type");
}

TEST(Model, StringTexts) {
    EXPECT_STREQ(LoadStr(sMainCaption), "Lanterix");
    EXPECT_STREQ(LoadStr(sUnableToSave), "Unable to save selected resource");
    EXPECT_STREQ(LoadStr(sResFileExts), ".RES.R32.R16.DRS.DCR");
    EXPECT_NE(std::string(LoadStr(sOpenFilter)).find("32Bit Resource Files (*.R\?\?)|*.R\?\?|"), std::string::npos);
    // An id with no text gives an empty string; a null pointer would fail this comparison.
    EXPECT_STREQ(LoadStr(12002), "");
}

// Block numbering: B = ((Id - 1) and 0xFFFF) * 16 in 16 bits for 32-bit
// items, ((RawId - 1) and 0x7FFF) * 16 for the others.
TEST(Model, StringBlocksAsTextLines) {
    const std::string dir = NewDir("strings");
    const std::string dll = BuildPe(dir, R"(STRINGTABLE { 16 "a" 19 "b, with comma" 31 "last" 100 "hundred" })");
    TExeImage pe(dll);
    // Block 2 covers (2 - 1) * 16 = 16 up to 31, so 31 sits in its last slot. String 100 falls in
    // block 7, which starts at 96. Commas inside a text are not quoted; only the first one on a
    // line separates number and text.
    EXPECT_EQ(Saved(Find(pe, "STRINGS", "2")), "16,a\r\n19,b, with comma\r\n31,last\r\n");
    EXPECT_EQ(Saved(Find(pe, "STRINGS", "7")), "100,hundred\r\n");

    // With 300 characters the length no longer fits in one byte, so both bytes of the count
    // matter.
    std::u16string longText(300, u'x');
    longText[299] = u'\u20AC';  // the euro sign is 0x80 in 1252
    const auto bytes = [&] {
        Bytes b;
        b.raw(Res32Empty()).raw(Res32Entry(6, 1, WideBlock({{0, u"zero"}, {3, u"three"}, {15, longText}})));
        b.raw(Res32Entry(6, 0, WideBlock({{1, u"wraps"}})));
        // "ok" takes 2 + 4 = 6 bytes and the next count two more, leaving 2 bytes where "cut off"
        // needs 14. The string that is cut must vanish entirely while the one before it survives.
        std::vector<uint8_t> cut = WideBlock({{0, u"ok"}, {1, u"cut off"}});
        cut.resize(10);  // the second count runs past the data
        b.raw(Res32Entry(6, 3, cut));
        return b.b;
    }();
    WriteFile(dir + "/s.r32", bytes);
    TExeImage res(dir + "/s.r32");
    std::string expect15 = "15," + std::string(299, 'x') + "\x80\r\n";
    EXPECT_EQ(Saved(Find(res, "STRINGS", "0001")), "0,zero\r\n3,three\r\n" + expect15);
    EXPECT_EQ(Saved(Find(res, "STRINGS", "0000")), "65521,wraps\r\n");  // (0 - 1) & 0xFFFF = 0xFFFF; * 16 in 16 bits
    EXPECT_EQ(Saved(Find(res, "STRINGS", "0003")), "32,ok\r\n");
    // The parsed block keeps all 16 slots, with empty ones as "", whereas the text form writes no
    // line for them.
    const TStringBlock parsed = Find(res, "STRINGS", "0001")->ReadStringBlock();
    EXPECT_EQ(parsed.First, 0);
    ASSERT_EQ(parsed.Strings.size(), 16u);
    EXPECT_EQ(parsed.Strings[3], "three");
    EXPECT_EQ(parsed.Strings[4], "");

    // NE: raw id with bit 15 and bit 0 starts at 0.
    auto block = [](std::initializer_list<std::string> s) {
        Bytes b;
        for (const std::string& t : s) b.u8(uint8_t(t.size())).str(t);
        return b.b;
    };
    // (0x8001 - 1) & 0x7FFF is 0, so "one" in slot 1 gets number 1; (0x8003 - 1) & 0x7FFF is 2, so
    // "x" in slot 0 gets 32.
    WriteFile(dir + "/n.exe", BuildNe({{0x8006, "", {{0x8001, "", block({"", "one"})}, {0x8003, "", block({"x"})}}}}));
    TExeImage ne(dir + "/n.exe");
    EXPECT_EQ(Saved(Find(ne, "STRINGS", "1")), "1,one\r\n");
    EXPECT_EQ(Saved(Find(ne, "STRINGS", "3")), "32,x\r\n");
}

TEST(Model, FormsSaveWithAResourceHeader) {
    const std::string dir = NewDir("form");
    const std::string dll = BuildPe(dir, "Form1 RCDATA { \"TPF0\", \"body\" }\n");
    TExeImage pe(dll);
    const TResourceItem* form = Find(pe, "RCDATA", "FORM1");
    ASSERT_NE(form, nullptr);
    // The model reports 17 although the script says RCDATA, because the data begins with TPF0.
    ASSERT_EQ(form->ResType, 17);
    const std::string saved = Saved(form);
    // The header is 0xFF and the 16-bit type 10, the name with its ending zero, two flag bytes,
    // and the data length as 32 bits: 8 for "TPF0body". Pieces holding zero bytes are built with
    // an explicit length, since a plain literal would stop at the first zero.
    const std::string header = std::string("\xFF\x0A\x00", 3) + "FORM1" + std::string(1, '\0') + "\x30\x10" +
                               std::string("\x08\x00\x00\x00", 4);
    EXPECT_EQ(saved, header + "TPF0body");
    // A name longer than 63 characters is cut.
    const std::string longName(70, 'f');
    const std::string dll2 = BuildPe(NewDir("form"), longName + " RCDATA { \"TPF0\" }\n");
    TExeImage pe2(dll2);
    const std::string saved2 = Saved(Find(pe2, "RCDATA", std::string(70, 'F')));
    // Position 3 skips the type bytes. The name field is at most 64 bytes, 63 letters and the
    // zero.
    EXPECT_EQ(saved2.substr(3, 64), std::string(63, 'F') + std::string(1, '\0'));
}

TEST(Model, PicturesOnlyForImageTypesAndOtherDataUnchanged) {
    const std::string dir = NewDir("pic");
    const std::string dll = BuildPe(dir, "1 RCDATA { \"raw bytes\" }\n");
    TExeImage pe(dll);
    const TResourceItem* item = pe.ResourceList()->Items(0);
    QImage img;
    try {
        item->AssignTo(img);
        FAIL();
    } catch (const EExeImage& e) {
        EXPECT_STREQ(e.what(), "Resource type is not compatible with TPicture");
    }
    // Assigning to a string list is no error for other types, unlike a picture: the list simply
    // keeps its content.
    TStrings lines{"kept"};
    item->AssignTo(lines);
    EXPECT_EQ(lines, TStrings{"kept"});
    EXPECT_EQ(Saved(item), "raw bytes");
}

// Saving goes through a temporary file: an existing file is replaced only
// by a complete new one, and a failed save leaves it as it was.
TEST(Model, SaveToFileReplacesOnlyWhenWhole) {
    const std::string dir = NewDir("save");
    const std::string dll = BuildPe(dir, "1 RCDATA { \"new\" }\n2 RCDATA { \"x\" }\n");
    TExeImage pe(dll);
    const TResourceItem* item = pe.ResourceList()->Items(0);
    const std::string target = dir + "/out.bin";
    WriteFile(target, Data("old contents"));
    // An unusual mode shows whether the replacement takes over the permissions of the file it
    // replaces.
    chmod(target.c_str(), 0640);
    item->SaveToFile(target);
    EXPECT_EQ(ReadFile(target), Data("new"));
    struct stat st {};
    stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A bitmap type over non-bitmap bytes fails; the old file stays.
    WriteFile(dir + "/bad.r32", [] {
        Bytes b;
        b.raw(Res32Empty()).raw(Res32Entry(2, 1, {1, 2}));
        return b.b;
    }());
    TExeImage bad(dir + "/bad.r32");
    // Two bytes cannot hold a bitmap header, so the save fails after a target has been named. The
    // target must still hold "new" from the earlier save.
    EXPECT_ANY_THROW(bad.ResourceList()->Items(0)->SaveToFile(target));
    EXPECT_EQ(ReadFile(target), Data("new"));
    // Counts leftover temporary files by their name prefix; rfind with position 0 matches only at
    // the start of the name.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        files += e.path().filename().string().rfind(".lanterix", 0) == 0;
    EXPECT_EQ(files, 0u);
    EXPECT_ANY_THROW(item->SaveToFile(dir + "/no/such/folder/x.bin"));
}

// Pending events are handled before the model raises its error.
TEST(Model, PendingEventsRunBeforeTheError) {
    // Static, so the handler can reach it without a capture.
    static int calls = 0;
    SetPendingEventsHandler([] { ++calls; });
    const std::string dir = NewDir("events");
    EXPECT_THROW(TExeImage(dir + "/missing.exe"), EExeImage);
    EXPECT_EQ(calls, 1);
    // The handler is global state. Clearing it keeps later tests from calling this one, and the
    // unchanged count below proves that it is gone.
    SetPendingEventsHandler(nullptr);
    EXPECT_THROW(TExeImage(dir + "/missing.exe"), EExeImage);
    EXPECT_EQ(calls, 1);
}
