// PE reader and PE input of the model, against wrestool on DLLs linked
// from resource scripts at test time, 32-bit and 64-bit.
#include "ExplorerFixtures.h"

#include "Exe32img.h"
#include "ResInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace lanterix;
using namespace fixtures;

namespace {

const char* const kScript = R"(
1 131 { "abc" }
LANGUAGE 9, 1
5 RCDATA { "en" }
LANGUAGE 7, 1
5 RCDATA { "de" }
LANGUAGE 12, 1
5 RCDATA { "fr" }
LANGUAGE 9, 1
MYDATA RCDATA { "named data", 7 }
2 RCDATA { "two" }
400 RCDATA { "four hundred" }
7 17 { "seventeen" }
3 MYTYPE { "custom" }
STRINGTABLE { 1 "one" 4 "four" 16 "sixteen" 20 "twenty" }
)";

// Type names of the model for wrestool's numbers: the PE reader's element
// names, upper-cased.
std::string PeTypeName(const std::string& wres) {
    static const std::map<std::string, std::string> names = {
        {"1", "CURSOR"},        {"2", "BITMAP"},       {"3", "ICON"},       {"4", "MENU"},         {"5", "DIALOG"},
        {"6", "STRINGS"},       {"7", "FONTDIR"},      {"8", "FONT"},       {"9", "ACCELERATORS"}, {"10", "RCDATA"},
        {"11", "MESSAGETABLE"}, {"12", "GROUPCURSOR"}, {"14", "GROUPICON"}, {"16", "VERSION"}};
    auto it = names.find(wres);
    return it != names.end() ? it->second : wres;
}

struct Listed {
    TResourceItem* item;
    std::string type;
};

std::map<std::pair<std::string, std::string>, Listed> ListModel(const TExeImage& img) {
    std::map<std::pair<std::string, std::string>, Listed> out;
    const TResourceList* list = img.ResourceList();
    for (int i = 0; i < list->Count(); ++i) {
        const std::string type = list->TypeList[size_t(i)].Name;
        TResourceItem* first = list->Items(i);
        std::vector<TResourceItem*> items{first};
        for (const TResourceChild& c : first->Children) items.push_back(c.Item);
        for (TResourceItem* it : items)
            EXPECT_TRUE(out.insert({{type, it->Name}, {it, type}}).second) << type << "/" << it->Name;
    }
    return out;
}

// The section objdump shows: its RVA less its file offset.
uint32_t ObjdumpRsrcDelta(const std::string& dll) {
    const std::string headers = RunTool({"objdump", "-h", dll}).out;
    const std::string privateHeaders = RunTool({"objdump", "-p", dll}).out;
    std::smatch m, b;
    static const std::regex rsrc(R"(\.rsrc\s+[0-9a-f]+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+))");
    static const std::regex base(R"(ImageBase\s+([0-9a-f]+))");
    EXPECT_TRUE(std::regex_search(headers, m, rsrc)) << headers;
    EXPECT_TRUE(std::regex_search(privateHeaders, b, base)) << privateHeaders;
    if (m.empty() || b.empty()) return 0;
    const uint64_t vma = std::stoull(m[1], nullptr, 16), off = std::stoull(m[2], nullptr, 16);
    return uint32_t(vma - std::stoull(b[1], nullptr, 16) - off);
}

void CheckAgainstWrestool(const std::string& dll) {
    TExeImage img(dll);
    EXPECT_EQ(img.RsrcDelta(), ObjdumpRsrcDelta(dll));
    EXPECT_FALSE(img.IsNe());
    EXPECT_FALSE(img.IsResFile());
    const auto listed = ListModel(img);
    const auto wres = WrestoolList(dll);
    ASSERT_FALSE(wres.empty());
    std::set<std::pair<std::string, std::string>> seen;
    for (const WresEntry& w : wres) {
        const auto key = std::make_pair(PeTypeName(w.type), w.name);
        if (!seen.insert(key).second) continue;  // further languages are not listed
        auto it = listed.find(key);
        ASSERT_NE(it, listed.end()) << key.first << "/" << key.second;
        TResourceItem* item = it->second.item;
        EXPECT_EQ(item->Size, w.size) << key.second;
        EXPECT_EQ(item->Offset + img.RsrcDelta(), w.offset) << key.second;
        EXPECT_EQ(item->ReadData(), WrestoolRaw(dll, w)) << key.second;
        EXPECT_TRUE(item->Is32Bit);
    }
    EXPECT_EQ(seen.size(), listed.size());
}

}  // namespace

TEST(PeReader, ListsWhatWrestoolLists32And64Bit) {
    for (bool x64 : {false, true}) {
        SCOPED_TRACE(x64 ? "64-bit" : "32-bit");
        const std::string dir = NewDir("pe");
        CheckAgainstWrestool(BuildPe(dir, kScript, x64));
    }
}

TEST(PeReader, TypeNamesIdsAndSortOrder) {
    const std::string dll = BuildPe(NewDir("pe"), kScript);
    TExeImage img(dll);
    const TResourceList* list = img.ResourceList();
    std::vector<std::string> types;
    for (const auto& t : list->TypeList) types.push_back(t.Name);
    // Sorted case-insensitively; numbered types above 16 show as numbers,
    // "STRING" becomes "STRINGS", a PE RCDATA keeps the PE name.
    EXPECT_EQ(types, (std::vector<std::string>{"131", "17", "MYTYPE", "RCDATA", "STRINGS"}));

    // Numbered resources by number before the named ones.
    const int rc = 3;
    TResourceItem* first = list->Items(rc);
    std::vector<std::string> names{first->Name};
    for (const auto& c : first->Children) {
        names.push_back(c.Item->Name);
        EXPECT_EQ(c.Name, "");  // PE children carry no text of their own
    }
    EXPECT_EQ(names, (std::vector<std::string>{"2", "5", "400", "MYDATA"}));
    // The first language of three is the one listed: German sorts first.
    const auto data = first->Children[0].Item->ReadData();
    EXPECT_EQ(std::string(data.begin(), data.end()), "de");
    EXPECT_EQ(first->Children[0].Item->Id, 5u);
    EXPECT_NE(first->Children[2].Item->Id & 0x80000000u, 0u);
    // Type 131 is masked to 3 and so counts as an icon.
    EXPECT_EQ(list->Items(0)->ResType, 3);
    EXPECT_EQ(list->Items(1)->ResType, 17);
    EXPECT_EQ(list->Items(4)->ResType, 6);
}

TEST(PeReader, RawTreeNamesLongNamesAndLists) {
    const std::string dir = NewDir("pe");
    const std::string name(200, 'N');
    const std::string dll = BuildPe(dir, "1 RCDATA { \"x\" }\n" + name + " RCDATA { \"y\" }\n" +
                                             "1 0 { \"z\" }\n1 13 { \"z\" }\n1 16 { \"z\" }\n1 18 { \"z\" }\n");
    TExe32Image pe(dll);
    TResource32List* root = pe.Resources();
    std::vector<std::string> names;
    for (int i = 0; i < root->Count(); ++i) {
        names.push_back(root->Items(i)->Name());
        EXPECT_TRUE(root->Items(i)->IsList());
        EXPECT_EQ(root->Items(i)->Size(), 0u);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Unknown0", "RCData", "Unknown13", "Version", "18"}));
    TResource32List* rcdata = root->Items(1)->List();
    ASSERT_EQ(rcdata->Count(), 2);
    EXPECT_EQ(rcdata->Items(0)->Name(), std::string(127, 'N'));
    EXPECT_EQ(rcdata->ResType(), 10);
    TResource32Item* leaf = rcdata->Items(1);
    EXPECT_FALSE(leaf->IsList());
    EXPECT_EQ(leaf->Size(), 1u);
    EXPECT_EQ(leaf->RawData(), std::vector<uint8_t>{'x'});
    try {
        leaf->List();
        FAIL();
    } catch (const EExe32Image& e) {
        EXPECT_STREQ(e.what(), "ResourceItem is not a list");
    }
}

TEST(PeReader, SectionNameIgnoresCaseAndMissingSectionFails) {
    const std::string dir = NewDir("pe");
    const std::string dll = BuildPe(dir, "1 RCDATA { \"x\" }\n");
    auto bytes = ReadFile(dll);
    // Rename ".rsrc" to ".RSRC" in the section table.
    const std::string from = ".rsrc";
    auto it = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(it, bytes.end());
    std::copy_n(".RSRC", 5, it);
    WriteFile(dir + "/upper.dll", bytes);
    TExeImage upper(dir + "/upper.dll");
    EXPECT_EQ(upper.ResourceList()->Count(), 1);

    std::copy_n(".xxxx", 5, it);
    WriteFile(dir + "/none.dll", bytes);
    TExe32Image none(dir + "/none.dll");
    TSectionHeader h;
    EXPECT_FALSE(none.FindSection(".rsrc", h));
    EXPECT_TRUE(none.FindSection(".XXXX", h));
    try {
        TExeImage img(dir + "/none.dll");
        FAIL();
    } catch (const EExe32Image& e) {
        EXPECT_STREQ(e.what(), "No resources in this file.");
    }
}

TEST(PeReader, HeaderFaults) {
    const std::string dir = NewDir("pe");
    const std::string dll = BuildPe(dir, "1 RCDATA { \"x\" }\n");
    const auto good = ReadFile(dll);
    const uint32_t lfanew = GetU32(good.data() + 0x3C);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* text;
    };
    auto notPe = good;
    notPe[lfanew + 1] = 'X';
    auto cut = std::vector<uint8_t>(good.begin(), good.begin() + lfanew + 200);
    auto far = good;
    far[0x3C + 3] = 0x7F;  // e_lfanew near 2 GB
    auto sections = good;
    sections[lfanew + 6] = 0xFF;  // thousands of section headers past the end
    sections[lfanew + 7] = 0xFF;
    const std::string rsrc = ".rsrc";
    std::copy_n(".xxxx", 5, std::search(sections.begin(), sections.end(), rsrc.begin(), rsrc.end()));
    const Case cases[] = {
        {"not PE", notPe, "Not a PE (WIN32 Executable) file"},
        {"headers cut", cut, "Not a PE (WIN32 Executable) file"},
        {"e_lfanew beyond the file", far, "Read file"},
        {"section table beyond the file", sections, "Read file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir + "/bad.dll", c.bytes);
        try {
            TExeImage img(dir + "/bad.dll");
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    try {
        TExe32Image pe(dir + "/missing.dll");
        FAIL();
    } catch (const EExe32Image& e) {
        EXPECT_EQ(std::string(e.what()), "Couldn't open: " + dir + "/missing.dll");
    }
    WriteFile(dir + "/short.dll", {'M'});
    try {
        TExe32Image pe(dir + "/short.dll");
        FAIL();
    } catch (const EExe32Image& e) {
        EXPECT_STREQ(e.what(), "unrecognized file format");
    }
}

// Directory offsets, entry counts and data entries that point outside the
// section give the read error, and data outside the file cannot be read.
TEST(PeReader, ResourceDirectoryFaults) {
    const std::string dir = NewDir("pe");
    const std::string dll = BuildPe(dir, "1 RCDATA { \"abcd\" }\n");
    const auto good = ReadFile(dll);
    TExe32Image pe(dll);
    TSectionHeader h;
    ASSERT_TRUE(pe.FindSection(".rsrc", h));
    const size_t rsrc = h.PointerToRawData;

    auto counts = good;  // root: 0xFFFF + 0xFFFF entries
    counts[rsrc + 12] = counts[rsrc + 13] = counts[rsrc + 14] = counts[rsrc + 15] = 0xFF;
    auto sub = good;  // the type entry's subdirectory far outside
    sub[rsrc + 16 + 4 + 2] = 0x70;
    auto loop = good;  // the type entry's subdirectory is the root itself
    loop[rsrc + 16 + 4] = loop[rsrc + 16 + 5] = loop[rsrc + 16 + 6] = 0;
    for (const auto& bytes : {counts, sub, loop}) {
        WriteFile(dir + "/bad.dll", bytes);
        try {
            TExeImage img(dir + "/bad.dll");
            FAIL();
        } catch (const EExeImage& e) {
            EXPECT_STREQ(e.what(), "Read file");
        }
    }

    // Data RVA moved beyond the end of the file: listed, not readable.
    TResource32Item* leaf = pe.Resources()->Items(0)->List()->Items(0);
    const uint64_t dataEntry = leaf->DataEntry();
    auto far = good;
    far[rsrc + dataEntry + 3] = 0x40;
    WriteFile(dir + "/far.dll", far);
    TExeImage img(dir + "/far.dll");
    TResourceItem* item = img.ResourceList()->Items(0);
    EXPECT_EQ(item->Size, 4u);
    EXPECT_THROW(item->ReadData(), EReadError);
    TExe32Image farPe(dir + "/far.dll");
    EXPECT_THROW(farPe.Resources()->Items(0)->List()->Items(0)->RawData(), EReadError);
}

// The resources' data entries as pefile reads them: "id rva size" per line.
std::vector<std::string> PefileDataEntries(const std::string& dll) {
    const char* script = R"(
import sys, pefile
pe = pefile.PE(sys.argv[1])
for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    for n in t.directory.entries:
        d = n.directory.entries[0].data.struct
        print(n.id, d.OffsetToData, d.Size)
)";
    const ToolResult r = RunTool({"/usr/bin/python3", "-c", script, dll});
    EXPECT_EQ(r.rc, 0);
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A data entry whose address lies outside the ".rsrc" section, or runs past
// its end, is listed at DataRVA - RsrcDelta but its data cannot be read or
// saved: at that offset lie other bytes of the file (at the section's
// delta, the DOS header). The shared walker lists it as unreadable, and the
// other resources still read, in both.
TEST(PeReader, DataOutsideTheResourceSectionIsNotRead) {
    const std::string dir = NewDir("pe");
    const std::string dll = BuildPe(dir, "1 RCDATA { \"abcd\" }\n2 RCDATA { \"efgh\" }\n");
    const auto good = ReadFile(dll);
    TSectionHeader h;
    uint64_t dataEntry;
    uint32_t delta;
    {
        TExe32Image pe(dll);
        ASSERT_TRUE(pe.FindSection(".rsrc", h));
        dataEntry = pe.Resources()->Items(0)->List()->Items(0)->DataEntry();
        delta = pe.RsrcDelta();
    }
    const uint64_t at = h.PointerToRawData + dataEntry;
    ASSERT_EQ(GetU32(good.data() + at + 4), 4u);
    const struct {
        const char* what;
        uint32_t rva;
    } cases[] = {
        {"the file's first byte through the section's delta", delta},
        {"just before the section", h.VirtualAddress - 2},
        {"running past the section's end", h.VirtualAddress + h.SizeOfRawData - 2},
        {"far beyond every section", 0x7FFF0000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = good;
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(c.rva >> (8 * i));
        const std::string bad = dir + "/outside.dll";
        WriteFile(bad, bytes);
        const auto pefile = PefileDataEntries(bad);
        ASSERT_EQ(pefile.size(), 2u);
        EXPECT_EQ(pefile[0], "1 " + std::to_string(c.rva) + " 4");

        TExeImage img(bad);
        TResourceItem* first = img.ResourceList()->Items(0);
        EXPECT_EQ(first->Name, "1");
        EXPECT_EQ(first->Offset, uint32_t(c.rva - delta));
        EXPECT_EQ(first->Size, 4u);
        EXPECT_THROW(first->ReadData(), EReadError);
        const std::string saved = dir + "/saved.bin";
        EXPECT_THROW(first->SaveToFile(saved), EReadError);
        EXPECT_FALSE(std::filesystem::exists(saved));
        EXPECT_EQ(first->Children.at(0).Item->ReadData(), Data("efgh"));

        TExe32Image pe(bad);
        try {
            pe.Resources()->Items(0)->List()->Items(0)->RawData();
            ADD_FAILURE() << "read";
        } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), "Read file");
        }
        EXPECT_EQ(pe.Resources()->Items(0)->List()->Items(1)->RawData(), Data("efgh"));

        const auto file = TFileSource::Open(bad);
        ASSERT_TRUE(file);
        const resdir::TFileWalk walk = resdir::WalkFile(*file, "Read file");
        ASSERT_EQ(walk.Entries.size(), 2u);
        EXPECT_EQ(walk.Entries[0].Offset, resdir::kUnmappedOffset);
        EXPECT_EQ(walk.Entries[1].Offset, first->Children.at(0).Item->Offset);
    }
}

TEST(PeReader, FormDataIsTypeSeventeenOnlyInPe) {
    const std::string dir = NewDir("pe");
    const std::string rc = "FORM1 RCDATA { \"TPF0\", \"rest\" }\nOTHER RCDATA { \"TPFx\" }\n";
    const std::string dll = BuildPe(dir, rc);
    TExeImage pe(dll);
    TResourceItem* first = pe.ResourceList()->Items(0);
    EXPECT_EQ(first->Name, "FORM1");
    EXPECT_EQ(first->ResType, 17);
    EXPECT_EQ(first->Children.at(0).Item->ResType, 10);
    TExeImage res(dir + "/fixture.res");
    EXPECT_EQ(res.ResourceList()->Items(0)->ResType, 10);
}

// Two types sharing one directory would let a small file list the product
// of their counts; a directory reached twice is refused.
TEST(PeReader, SharedDirectoriesAreRefused) {
    const std::string dir = NewDir("pe");
    const std::string dll = BuildPe(dir, "1 RCDATA { \"a\" }\n1 MYTYPE { \"b\" }\n");
    auto bytes = ReadFile(dll);
    TSectionHeader h;
    {
        TExe32Image pe(dll);
        ASSERT_TRUE(pe.FindSection(".rsrc", h));
        ASSERT_EQ(pe.Resources()->Count(), 2);
    }
    const size_t root = h.PointerToRawData;
    // Root entries: the named MYTYPE first, then RCDATA; point both at one directory.
    std::copy_n(bytes.begin() + long(root + 16 + 8 + 4), 4, bytes.begin() + long(root + 16 + 4));
    WriteFile(dir + "/shared.dll", bytes);
    try {
        TExeImage img(dir + "/shared.dll");
        FAIL();
    } catch (const EExeImage& e) {
        EXPECT_STREQ(e.what(), "Read file");
    }
}

// The relocation-table offset below 0x40 makes a plain DOS program of an
// MZ file only when neither an NE nor a PE header stands at e_lfanew.
TEST(PeReader, LowRelocationOffsetStillOpensPe) {
    const std::string dir = NewDir("pe");
    auto pe = ReadFile(BuildPe(dir, "1 RCDATA { \"abc\" }\n"));
    auto ne = BuildNe({{0x800A, "", {{0x8001, "", {'n', 'e'}}}}});
    auto dos = ne;
    dos[0x3C] = dos[0x3D] = dos[0x3E] = dos[0x3F] = 0;  // e_lfanew names the MZ header itself
    auto dosFar = ne;
    dosFar[0x3F] = 0x7F;  // e_lfanew far beyond the file
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool isNe;
        uint16_t rawSignature;  // what the NE reader itself sees
        std::string data;       // of the one resource, if any
    } cases[] = {
        {"PE", pe, false, 0, "abc"},
        {"NE", ne, true, 0x454E, "ne"},
        {"DOS program", dos, true, 0, ""},
        {"DOS program, e_lfanew beyond the file", dosFar, true, 0, ""},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        c.bytes[0x18] = 0x1C;
        c.bytes[0x19] = 0;
        WriteFile(dir + "/low.exe", c.bytes);
        TNeImage raw;
        ASSERT_EQ(ReadNeImage(dir + "/low.exe", raw), neOk);
        EXPECT_EQ(raw.NeSignature(), c.rawSignature);
        FreeNeImage(raw);
        TExeImage img(dir + "/low.exe");
        EXPECT_EQ(img.IsNe(), c.isNe);
        ASSERT_EQ(img.ResourceList()->Count(), c.data.empty() ? 0 : 1);
        if (!c.data.empty()) {
            EXPECT_EQ(img.ResourceList()->TypeList[0].Name, "RCDATA");
            const auto data = img.ResourceList()->Items(0)->ReadData();
            ASSERT_GE(data.size(), c.data.size());  // NE data fills its aligned units
            EXPECT_EQ(std::string(data.begin(), data.begin() + long(c.data.size())), c.data);
        }
    }
}
