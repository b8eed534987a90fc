// Resource-file readers: .res files of llvm-rc against llvm-readobj, and
// binary resource files laid out as the resource editor writes them, with
// the header arithmetic of both forms and the faults of malformed files.
#include "ExplorerFixtures.h"

#include "ResInfo.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace lanterix;
using namespace fixtures;

namespace {

std::string Write(const std::vector<uint8_t>& bytes, const std::string& name = "file.r32") {
    const std::string path = NewDir("res") + "/" + name;
    WriteFile(path, bytes);
    return path;
}

struct Flat {
    std::string type, name;
    const TResourceItem* item;
};

std::vector<Flat> Flatten(const TExeImage& img) {
    std::vector<Flat> out;
    const TResourceList* list = img.ResourceList();
    for (int i = 0; i < list->Count(); ++i) {
        const TResourceItem* first = list->Items(i);
        out.push_back({list->TypeList[size_t(i)].Name, first->Name, first});
        for (const auto& c : first->Children) {
            EXPECT_EQ(c.Name, c.Item->Name);
            out.push_back({list->TypeList[size_t(i)].Name, c.Item->Name, c.Item});
        }
    }
    return out;
}

}  // namespace

TEST(ResFile, ExtensionDecidesResourceFile) {
    const struct {
        const char* name;
        bool res;
    } cases[] = {
        {"X.RES", true},  {"x.r32", true},  {"y.DCR", true},         {"z.drs", true},
        {"w.R16", true},  {"a.R", true},    {"p.S.R3", true},        {"b.ES", false},
        {"c.exe", false}, {"noext", false}, {"dir.res/file", false}, {"/tmp/.R32x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(TExeImage::IsResFileName(c.name), c.res) << c.name;
}

TEST(ResFile, LlvmRcResMatchesReadobj) {
    const std::string dir = NewDir("rcres");
    const std::string res = BuildRes(dir, R"(
STRINGTABLE { 1 "one" 17 "seventeen" 35 "thirty-five" }
2 RCDATA { "two" }
10 RCDATA { "ten" }
1 RCDATA { "one" }
BITMAP1 RCDATA { "named" }
ABCD RCDATA { "abcd", 1, 2 }
12345 RCDATA { "five digits" }
1 VERSIONINFO FILEVERSION 1,2,3,4 { }
)");
    TExeImage img(res);
    ASSERT_TRUE(img.IsResFile());
    EXPECT_FALSE(img.IsNe());
    const auto flat = Flatten(img);
    const auto ref = ReadobjRes(res);
    ASSERT_EQ(flat.size(), ref.size());
    for (size_t i = 0; i < ref.size(); ++i) {
        const ResEntryInfo& r = ref[i];
        const int type = std::stoi(r.type);
        const std::string name = r.name.size() < 4 && std::isdigit(uint8_t(r.name[0]))
                                     ? std::string(4 - r.name.size(), '0') + r.name
                                     : r.name;
        auto it = std::find_if(flat.begin(), flat.end(), [&](const Flat& f) {
            return f.type == ResTypeDisplayName(type, uint16_t(type)) && f.name == name;
        });
        ASSERT_NE(it, flat.end()) << r.type << "/" << r.name;
        EXPECT_EQ(it->item->Size, r.size) << name;
        EXPECT_EQ(it->item->ResType, type);
        EXPECT_TRUE(it->item->Is32Bit);
    }
    // Ordinals show with four digits and sort as text.
    std::vector<std::string> rcdata;
    for (const Flat& f : flat)
        if (f.type == "RCDATA") rcdata.push_back(f.name);
    EXPECT_EQ(rcdata, (std::vector<std::string>{"0001", "0002", "0010", "12345", "ABCD", "BITMAP1"}));
    auto bitmap1 = std::find_if(flat.begin(), flat.end(), [](const Flat& f) { return f.name == "BITMAP1"; });
    EXPECT_EQ(bitmap1->item->ReadData(), Data("named"));
    EXPECT_EQ(bitmap1->item->Id, 0u);
}

TEST(ResFile, Res32PaddingAndNamedHeaders) {
    std::vector<uint8_t> group(34, 0x11);  // two-image icon group: 2 bytes of padding not counted
    std::vector<uint8_t> strings(50, 0);   // string block whose size counts its padding
    const auto bytes = Cat({Res32Empty(), Res32Entry(14, 1, group), Res32Entry(6, 1, strings, true),
                            Res32NamedEntry(2, "BITMAP1", Data("bm1")), Res32NamedEntry(2, "ABCD", Data("abcd")),
                            Res32Entry(10, 7, Data("last"))});
    const std::string path = Write(bytes);
    TExeImage img(path);
    const auto flat = Flatten(img);
    ASSERT_EQ(flat.size(), 5u);
    EXPECT_EQ(flat[0].type, "BITMAP");
    EXPECT_EQ(flat[0].name, "ABCD");
    EXPECT_EQ(flat[0].item->ReadData(), Data("abcd"));
    EXPECT_EQ(flat[1].name, "BITMAP1");
    EXPECT_EQ(flat[1].item->ReadData(), Data("bm1"));
    EXPECT_EQ(flat[2].type, "GROUP ICON");
    EXPECT_EQ(flat[2].item->Size, 34u);
    EXPECT_EQ(flat[3].type, "RCDATA");
    EXPECT_EQ(flat[3].item->ReadData(), Data("last"));
    EXPECT_EQ(flat[4].type, "STRINGS");
    EXPECT_EQ(flat[4].item->Size, 52u);
}

TEST(ResFile, RunsOfOneTypeJoinAndDuplicatesStay) {
    const auto bytes =
        Cat({Res32Empty(), Res32Entry(10, 3, Data("c")), Res32Entry(10, 1, Data("a")), Res32Entry(3, 1, Data("i")),
             Res32Entry(10, 2, Data("b")), Res32Entry(10, 2, Data("B")), Res32Entry(240, 1, Data("u")),
             Res32Entry(10, 0x8005, Data("hi")), Res32NamedEntry(5, "", Data("empty names only"))});
    TExeImage img(Write(bytes));
    const TResourceList* list = img.ResourceList();
    std::vector<std::string> types;
    for (const auto& t : list->TypeList) types.push_back(t.Name);
    // The DIALOG run holds only an empty name, so no DIALOG type.
    EXPECT_EQ(types, (std::vector<std::string>{"ICON", "RCDATA", "Unknown Type: 0x00F0"}));
    const TResourceItem* rc = list->Items(1);
    std::vector<std::string> names{rc->Name};
    const auto firstData = rc->ReadData();
    std::string data(firstData.begin(), firstData.end());
    for (const auto& c : rc->Children) {
        names.push_back(c.Item->Name);
        const auto d = c.Item->ReadData();
        data.append(d.begin(), d.end());
    }
    // First run sorted, then the second run sorted after it; a later
    // duplicate goes before its equal.
    EXPECT_EQ(names, (std::vector<std::string>{"0001", "0003", "0002", "0002", "0x80055"}));
    EXPECT_EQ(data, "acBbhi");
    EXPECT_EQ(rc->Children.back().Item->RawId, 0x8005);
}

TEST(ResFile, Res16Entries) {
    std::vector<uint8_t> block1 = {3, 'o', 'n', 'e'}, block2 = {0, 3, 't', 'w', 'o'};
    block1.resize(block1.size() + 15, 0);
    block2.resize(block2.size() + 14, 0);
    const auto bytes = Cat({Res16Entry(6, 1, block1), Res16Entry(6, 2, block2),
                            Res16NamedEntry(10, "FORM1", Data("form")), Res16Entry(2, 9, Data("bits"))});
    TExeImage img(Write(bytes, "file.R16"));
    const auto flat = Flatten(img);
    ASSERT_EQ(flat.size(), 4u);
    EXPECT_EQ(flat[0].type, "BITMAP");
    EXPECT_EQ(flat[0].item->ReadData(), Data("bits"));
    EXPECT_EQ(flat[1].name, "FORM1");
    EXPECT_EQ(flat[1].item->ReadData(), Data("form"));
    EXPECT_EQ(flat[2].name, "0001");
    EXPECT_FALSE(flat[3].item->Is32Bit);
    EXPECT_EQ(flat[3].item->Id, 0u);
    // The second string block is shown with 8-bit strings, like the first.
    TMemoryOut out;
    flat[3].item->SaveToStream(out);
    EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), "17,two\r\n");
}

// Headers that do not read fully end the reading quietly; sizes that would
// not move forward or pass the end stop it, and hostile sizes never loop.
TEST(ResFile, MalformedHeadersEndReading) {
    auto zeroSizes = Res32Entry(10, 1, {});
    zeroSizes[4] = 0;  // HeaderSize 0 and DataSize 0: the next header would be this one
    auto hugeData = Res32Entry(10, 2, Data("x"));
    hugeData[0] = 0xF0, hugeData[1] = hugeData[2] = hugeData[3] = 0xFF;
    auto shortHeader = Res32NamedEntry(10, "NAME", Data("x"));
    shortHeader[4] = 20;  // HeaderSize below 32
    auto longName = Res32NamedEntry(10, std::string(140, 'L'), Data("x"));
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t entries;
    } cases[] = {
        {"zero sizes", Cat({Res32Empty(), Res32Entry(10, 9, Data("ok")), zeroSizes, zeroSizes}), 2},
        {"size near 2^32", Cat({Res32Empty(), hugeData, Res32Entry(10, 3, Data("y"))}), 1},
        {"header size below 32", Cat({Res32Empty(), shortHeader, Res32Entry(10, 3, Data("y"))}), 0},
        {"name longer than 127", Cat({Res32Empty(), longName, Res32Entry(10, 3, Data("y"))}), 0},
        {"cut after the empty entry", Cat({Res32Empty(), std::vector<uint8_t>(20, 0)}), 0},
        {"only the empty entry", Res32Empty(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TExeImage img(Write(c.bytes));
        EXPECT_EQ(img.ResEntries().size(), c.entries);
    }
    // A file whose data runs past its end is listed; its data is not read.
    TExeImage huge(Write(Cat({Res32Empty(), hugeData})));
    EXPECT_THROW(huge.ResourceList()->Items(0)->ReadData(), EReadError);

    auto cut16 = Res16Entry(6, 1, Data("abc"));
    cut16.resize(8);  // 0xFF in byte 0 and a non-zero byte 4, then the end
    Bytes noNul;
    noNul.u8(0xFF).u16(10).fill(300, 'A');
    auto past = Res16Entry(10, 4, Data("x"));
    past[8] = 0xFF;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t entries;
    } cases16[] = {
        {"cut inside the first header", cut16, 0},
        {"cut after byte 4", {0xFF, 6, 0, 0xFF, 1}, 0},
        {"name without its NUL", Cat({Res16Entry(10, 1, Data("a")), noNul.b}), 1},
        {"data past the end", Cat({past, Res16Entry(10, 5, Data("y"))}), 1},
    };
    for (const auto& c : cases16) {
        SCOPED_TRACE(c.what);
        TExeImage img(Write(c.bytes, "f.r16"));
        EXPECT_EQ(img.ResEntries().size(), c.entries);
    }
}

TEST(ResFile, NeitherFormIsNotAValidResourceFile) {
    for (const auto& bytes :
         {Data("hello, world"), std::vector<uint8_t>{}, std::vector<uint8_t>{0xFF, 1, 0, 0xFF, 0, 0, 0, 0}}) {
        try {
            TExeImage img(Write(bytes, "bad.res"));
            FAIL();
        } catch (const EExeImage& e) {
            EXPECT_STREQ(e.what(), "Not a valid resource file");
        }
    }
}

// A resource file is opened as a stream: what cannot be opened gives the
// stream's text, not the executable reader's "Opening File".
TEST(ResFile, UnopenableFileGivesTheStreamError) {
    const std::string dir = NewDir("resopen");
    std::filesystem::create_directory(dir + "/folder.res");
    for (const std::string& path : {dir + "/missing.r32", dir + "/folder.res"}) {
        try {
            TExeImage img(path);
            FAIL() << path;
        } catch (const EExeImage& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file " + path);
        }
    }
}

// A resource file holds at most as many entries as an executable may: one
// entry more is refused with the same text, in both forms and whatever the
// entries' names.
TEST(ResFile, EntriesBeyondTheLimitAreRefused) {
    const size_t limit = resdir::kMaxEntries;
    const std::vector<uint8_t> ordinal = Res32Entry(10, 1, {}), named = Res32NamedEntry(10, "N", {}),
                               old = Res16Entry(10, 1, {});
    auto file = [](const std::vector<uint8_t>& lead, const std::vector<uint8_t>& entry, size_t n) {
        std::vector<uint8_t> b = lead;
        b.reserve(lead.size() + entry.size() * n);
        for (size_t i = 0; i < n; ++i) b.insert(b.end(), entry.begin(), entry.end());
        return b;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> lead;
        std::vector<uint8_t> entry;
    } forms[] = {{"32-bit, ordinal names", Res32Empty(), ordinal},
                 {"32-bit, string names", Res32Empty(), named},
                 {"16-bit", {}, old}};
    for (const auto& f : forms) {
        SCOPED_TRACE(f.what);
        {
            TExeImage img(Write(file(f.lead, f.entry, limit), "limit.res"));
            ASSERT_EQ(img.ResourceList()->Count(), 1);
            EXPECT_EQ(img.ResourceList()->Items(0)->Children.size(), limit - 1);
        }
        for (size_t n : {limit + 1, 3 * limit}) {
            try {
                TExeImage img(Write(file(f.lead, f.entry, n), "over.res"));
                ADD_FAILURE() << n << " entries were read";
            } catch (const EExeImage& e) {
                EXPECT_STREQ(e.what(), "too many resources");
            }
        }
    }
}
