// NE reader and NE input of the model: the fonts of fonts-wine against
// wrestool, and synthetic NE files for the cases fonts do not cover.
#include "ExplorerFixtures.h"

#include "NeImage.h"
#include "ResInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>

using namespace lanterix;
using namespace fixtures;

namespace {

std::string WriteNe(const std::vector<NeType>& types, const NeOptions& opt = {}) {
    const std::string path = NewDir("ne") + "/file.exe";
    WriteFile(path, BuildNe(types, opt));
    return path;
}

// Puts the head item before its children, which is the model's own order, so callers can check the
// sorting as well as the names.
std::vector<std::string> ItemNames(const TResourceItem* first) {
    std::vector<std::string> names{first->Name};
    for (const auto& c : first->Children) names.push_back(c.Item->Name);
    return names;
}

std::vector<std::string> WineFonts() {
    std::vector<std::string> fonts;
    for (const auto& e : std::filesystem::directory_iterator("/usr/share/wine/fonts"))
        if (e.path().extension() == ".fon") fonts.push_back(e.path());
    // Directory order is unspecified; sorting makes a test that takes only the first few fonts
    // pick the same ones each run.
    std::sort(fonts.begin(), fonts.end());
    return fonts;
}

// Collects the model's items by type and name, then looks up each wrestool entry among them. Equal
// counts together with a hit for each entry show that the model lists nothing extra, provided
// wrestool's entries are distinct. Offset, size and bytes are compared for each match.
void CheckFontsAgainstWrestool(const std::vector<std::string>& fonts) {
    for (const std::string& font : fonts) {
        SCOPED_TRACE(font);
        TExeImage img(font);
        EXPECT_TRUE(img.IsNe());
        std::map<std::pair<std::string, std::string>, const TResourceItem*> listed;
        for (int i = 0; i < img.ResourceList()->Count(); ++i) {
            const TResourceItem* first = img.ResourceList()->Items(i);
            listed[{img.ResourceList()->TypeList[size_t(i)].Name, first->Name}] = first;
            for (const auto& c : first->Children)
                listed[{img.ResourceList()->TypeList[size_t(i)].Name, c.Item->Name}] = c.Item;
        }
        const auto wres = WrestoolList(font);
        // A failed ASSERT leaves only this helper, so the remaining fonts go unchecked while the
        // calling test carries on, marked as failed.
        ASSERT_FALSE(wres.empty());
        EXPECT_EQ(listed.size(), wres.size());
        for (const WresEntry& w : wres) {
            // Wrestool prints the type number without bit 15, while the model names types from the
            // raw id. Type 8 is therefore looked up as number 8 with raw id 0x8008.
            const std::string type = ResTypeDisplayName(std::stoi(w.type), uint16_t(0x8000 | std::stoi(w.type)));
            auto it = listed.find({type, w.name});
            ASSERT_NE(it, listed.end()) << type << "/" << w.name;
            EXPECT_EQ(it->second->Offset, w.offset);
            EXPECT_EQ(it->second->Size, w.size);
            EXPECT_EQ(it->second->ReadData(), WrestoolRaw(font, w));
        }
    }
}

}  // namespace

TEST(NeReader, WineFontsMatchWrestool) {
    const auto fonts = WineFonts();
    ASSERT_GT(fonts.size(), 10u) << "fonts-wine is not installed";
    CheckFontsAgainstWrestool(fonts);
}

// A relocation-table offset below 0x40 does not hide the NE header that
// e_lfanew names: a real module so patched lists what wrestool lists.
TEST(NeReader, LowRelocationOffsetWithNeHeaderIsNe) {
    const auto fonts = WineFonts();
    ASSERT_FALSE(fonts.empty()) << "fonts-wine is not installed";
    const std::string dir = NewDir("nelow");
    std::vector<std::string> patched;
    for (size_t i = 0; i < fonts.size() && i < 3; ++i) {
        auto bytes = ReadFile(fonts[i]);
        // The 16-bit relocation-table offset e_lfarlc lies at 0x18, low byte first. 0x1C is below
        // the 0x40 that usually marks a file with a newer header.
        bytes[0x18] = 0x1C;
        bytes[0x19] = 0;
        patched.push_back(dir + "/low" + std::to_string(i) + ".fon");
        WriteFile(patched.back(), bytes);
        TNeImage raw;
        ASSERT_EQ(ReadNeImage(patched.back(), raw), neOk);
        // 0x454E is "NE" read as a little-endian word: 'N' is 0x4E and 'E' is 0x45.
        EXPECT_EQ(raw.NeSignature(), 0x454E);
        EXPECT_FALSE(raw.Types.empty());
        FreeNeImage(raw);
    }
    CheckFontsAgainstWrestool(patched);
}

TEST(NeReader, ResultCodes) {
    const std::string dir = NewDir("necodes");
    // The base file has its NE header at 0x40 and one resource type. Each variant below copies it
    // and changes just the bytes its case is about.
    auto ne = BuildNe({{0x8002, "", {{0x8001, "", Data("bits")}}}});
    auto dos = ne;
    dos[0x18] = 0x20;  // e_lfarlc below 0x40 and no NE at e_lfanew: a DOS program
    // With e_lfanew at 0 the reader finds the MZ header where an NE signature would stand.
    dos[0x3C] = 0;
    auto lowNe = ne;
    lowNe[0x18] = 0x20;  // e_lfarlc below 0x40, but NE at e_lfanew
    auto pe = ne;
    pe[0x40] = 'P';
    pe[0x41] = 'E';
    auto far = ne;
    // Setting the third byte of e_lfanew adds 0x100000, moving it from 0x40 to 0x100040, far past
    // this small file.
    far[0x3C + 2] = 0x10;  // e_lfanew past the end
    auto notWindows = ne;
    // Byte 0x36 of the NE header names the target system, where 2 means Windows. Another value
    // still reads without error but yields no types.
    notWindows[0x40 + 0x36] = 1;
    auto cutTypes = ne;
    // The resource table begins after the 64-byte DOS header, the 64-byte NE header and 4 more
    // bytes. Keeping its 2-byte alignment shift and 4 further bytes ends the file halfway through
    // the 8-byte type record.
    cutTypes.resize(0x40 + 64 + 4 + 2 + 4);  // inside the first type record
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int code;
        size_t types;
    };
    // The result code alone does not tell whether there are resources: a DOS program and a module
    // for another system both return neOk with no types. The short file has 63 bytes, one less
    // than a DOS header.
    const Case cases[] = {
        {"short file", std::vector<uint8_t>(ne.begin(), ne.begin() + 63), neShortRead, 0},
        {"not MZ", Data("ZMxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"), neNotMz, 0},
        {"DOS program", dos, neOk, 0},
        {"NE with e_lfarlc below 0x40", lowNe, neOk, 1},
        {"PE", pe, neNotNe, 0},
        {"e_lfanew past the end", far, neShortRead, 0},
        {"not Windows", notWindows, neOk, 0},
        {"types cut off", cutTypes, neShortRead, 0},
        {"NE", ne, neOk, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir + "/f.exe", c.bytes);
        TNeImage img;
        EXPECT_EQ(ReadNeImage(dir + "/f.exe", img), c.code);
        EXPECT_EQ(img.Types.size(), c.types);
        if (std::string(c.what) == "DOS program") {
            EXPECT_EQ(img.NeSignature(), 0);
        }
        // Only an image whose read returned neOk is released here; a failed read must already have
        // left Types empty.
        if (c.code == neOk) FreeNeImage(img);
    }
    TNeImage img;
    EXPECT_EQ(ReadNeImage(dir + "/missing.exe", img), neOpenFailed);

    // A module without a resource table is a valid file with nothing to list, not an error.
    const std::string noTable = WriteNe({}, {.noResourceTable = true});
    EXPECT_EQ(ReadNeImage(noTable, img), neOk);
    EXPECT_TRUE(img.Types.empty());
}

TEST(NeReader, ModelMessagesForReaderCodes) {
    const std::string dir = NewDir("nemsg");
    // Three bytes starting with MZ are too short for the header and count as a read error. The 64
    // bytes of the second case are long enough, but carry the wrong signature.
    const struct {
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {{'M', 'Z', 0}, "Read file"},
        {std::vector<uint8_t>(64, 'x'), "Unable to read Executable"},
    };
    for (const auto& c : cases) {
        WriteFile(dir + "/f.exe", c.bytes);
        try {
            TExeImage img(dir + "/f.exe");
            FAIL();
        } catch (const EExeImage& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    // A directory has to give the same message as a missing file.
    for (const std::string& path : {dir + "/missing.exe", dir}) {
        try {
            TExeImage img(path);
            FAIL();
        } catch (const EExeImage& e) {
            EXPECT_STREQ(e.what(), "Opening File");
        }
    }
    // A FIFO fails at once, like a file that cannot be opened.
    ASSERT_EQ(mkfifo((dir + "/fifo.exe").c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // hang the test here.
    EXPECT_THROW(TExeImage(dir + "/fifo.exe"), EExeImage);
    ASSERT_EQ(mkfifo((dir + "/fifo.res").c_str(), 0600), 0);
    EXPECT_THROW(TExeImage(dir + "/fifo.res"), EExeImage);
    // Literal codes tie each message to its number, so renumbering the constants shows up here. A
    // code without a message gives an empty text.
    EXPECT_EQ(NeErrorText(-5), "Not a Win 3.x Executable");
    EXPECT_EQ(NeErrorText(-4), "Memory allocation");
    EXPECT_EQ(NeErrorText(-7), "");
}

TEST(NeReader, NamesNumbersAndTypes) {
    // An id with bit 15 set is a number; an id of 0 takes the name beside it. The entries are
    // deliberately out of order, so that the file order seen by the reader differs from the sorted
    // order of the model.
    const std::string path = WriteNe({
        {0x8000 | 240, "", {{0x8001, "", Data("a")}}},
        {0x8006, "", {{0x8005, "", Data("s")}, {0, "0xNAME", Data("n")}, {0, "", Data("e")}, {0x8002, "", Data("t")}}},
        {0, "MYTYPE", {{0, "ZED", Data("z")}, {0, "alpha", Data("a")}}},
        {0x8003, "", {}},                    // count 0: read, not listed
        {0x8004, "", {{0, "", Data("x")}}},  // only an empty name: not listed
        {0x8000 | 256, "", {{0x8001, "", Data("h")}}},
    });
    TNeImage ne;
    ASSERT_EQ(ReadNeImage(path, ne), neOk);
    // The reader keeps all six types in file order, including the two that the model leaves out
    // below.
    ASSERT_EQ(ne.Types.size(), 6u);
    EXPECT_FALSE(ne.Types[0].TypeName.has_value());
    EXPECT_EQ(ne.Types[2].TypeName, "MYTYPE");
    // The size is one more than the six letters of the name.
    EXPECT_EQ(ne.Types[2].TypeNameSize, 7u);
    EXPECT_EQ(ne.Types[1].Names[2].Name, "");  // a name of length 0 is empty, not unset
    EXPECT_FALSE(ne.Types[1].Names[0].Name.has_value());
    EXPECT_EQ(ne.Types[3].Count, 0);
    FreeNeImage(ne);

    TExeImage img(path);
    ASSERT_TRUE(img.IsNe());
    const TResourceList* list = img.ResourceList();
    std::vector<std::string> types;
    for (const auto& t : list->TypeList) types.push_back(t.Name);
    EXPECT_EQ(types, (std::vector<std::string>{"MYTYPE", "POP-UP HELP", "STRINGS", "Unknown Type: 0x80F0"}));
    // Numbers come first and in numeric order, so 2 precedes 5 although the file has them the
    // other way round. The entry with the empty name is gone.
    EXPECT_EQ(ItemNames(list->Items(2)), (std::vector<std::string>{"2", "5", "0xNAME"}));
    // The sort ignores case: by byte value "ZED" would come before "alpha".
    EXPECT_EQ(ItemNames(list->Items(0)), (std::vector<std::string>{"alpha", "ZED"}));
    EXPECT_EQ(list->Items(0)->ResType, 0);
    // Children leaves out the head item, so index 1 is the third name of the type.
    EXPECT_EQ(list->Items(2)->Children[1].Name, "0xNAME");
    EXPECT_EQ(list->Items(2)->Children[1].Item->ResType, 6);
    // NE items carry their number in RawId with bit 15 still set, and Id stays 0. Code that needs
    // the number must look at Is32Bit to choose between the two.
    EXPECT_EQ(list->Items(2)->RawId, 0x8002);
    EXPECT_EQ(list->Items(2)->Id, 0u);
    EXPECT_FALSE(list->Items(2)->Is32Bit);
    EXPECT_EQ(list->Items(1)->ResType, 256);
    EXPECT_EQ(list->AlignShift, 4);
    // Offsets and sizes are in units of 2^4 bytes.
    const TResourceItem* a = list->Items(3);
    // One byte of data is reported as 16 because the table stores sizes in whole units. Tests on
    // NE data therefore compare only the leading bytes.
    EXPECT_EQ(a->Size, 16u);
    EXPECT_EQ(a->Offset % 16, 0u);
    const auto data = a->ReadData();
    EXPECT_EQ(data[0], 'a');
}

TEST(NeReader, DuplicateNumbersKeptByReaderDroppedByModel) {
    const std::string path = WriteNe({{0x800A, "", {{0x8003, "", Data("first")}, {0x8003, "", Data("second")}}}});
    TNeImage ne;
    ASSERT_EQ(ReadNeImage(path, ne), neOk);
    EXPECT_EQ(ne.Types[0].Names.size(), 2u);
    TExeImage img(path);
    const TResourceItem* item = img.ResourceList()->Items(0);
    // The first of two equal numbers wins, and the second does not appear even as a child.
    EXPECT_TRUE(item->Children.empty());
    const auto d = item->ReadData();
    EXPECT_EQ(std::string(d.begin(), d.begin() + 5), "first");
}

// An alignment shift above 31 puts every resource outside the file: it is
// listed, and reading it fails before anything is allocated.
TEST(NeReader, HugeAlignShiftIsOutsideTheFile) {
    // With a shift of 31 one unit is already 2 GB. 32 is the first count that is undefined for
    // shifting a 32-bit value in C++, and 0xFFFF fills both bytes of the field.
    for (uint16_t shift : {uint16_t(31), uint16_t(32), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(shift);
        auto bytes = BuildNe({{0x800A, "", {{0x8001, "", Data("abc")}}}});
        // 64 + 64 + 4 = 132 is where the resource table starts; its first word is the alignment
        // shift, low byte first.
        const size_t table = 0x40 + 64 + 4;
        bytes[table] = uint8_t(shift);
        bytes[table + 1] = uint8_t(shift >> 8);
        const std::string path = NewDir("neshift") + "/f.exe";
        WriteFile(path, bytes);
        TExeImage img(path);
        const TResourceItem* item = img.ResourceList()->Items(0);
        // Opening and listing must succeed; only the read may throw.
        EXPECT_THROW(item->ReadData(), EReadError);
    }
}

TEST(NeReader, EmptyEntryTable) {
    const std::string path = WriteNe({{0x800A, "", {{0x8001, "", Data("abc")}}}}, {.entryTableSize = 0});
    TNeImage ne;
    // An entry table of size 0 is not a failure, and the resource types after it must still be
    // read.
    ASSERT_EQ(ReadNeImage(path, ne), neOk);
    EXPECT_EQ(ne.EntryTableSize, 0u);
    EXPECT_EQ(ne.Types.size(), 1u);
}

// Type records that never end are read only as far as the table's 64 KB:
// a file of endless empty types fails instead of growing a node per record.
TEST(NeReader, TypeRecordsBeyondTheTableFail) {
    auto bytes = BuildNe({{0x800A, "", {{0x8001, "", Data("abc")}}}});
    const size_t table = 0x40 + 64 + 4;
    // Keeps the file up to and including the alignment shift, so the records added next take the
    // place of the real type list.
    bytes.resize(table + 2);
    for (int i = 0; i < 100000; ++i) {
        // Type 0x800A with a count of 0: a well-formed record that has no names after it.
        const uint8_t rec[8] = {0x0A, 0x80, 0, 0, 0, 0, 0, 0};
        bytes.insert(bytes.end(), rec, rec + 8);
    }
    // The zero record ends the list properly, so it is the size that makes the read fail: 100000
    // records take 800000 bytes, while 64 KB holds at most 8192.
    bytes.insert(bytes.end(), 8, 0);
    const std::string path = NewDir("netable") + "/f.exe";
    WriteFile(path, bytes);
    TNeImage ne;
    EXPECT_EQ(ReadNeImage(path, ne), neShortRead);
    // Types read before the failure must not remain in the image.
    EXPECT_TRUE(ne.Types.empty());
}
