// The resource directory walker over the four forms, checked against
// wrestool where it reads the form, and on the damaged directories the
// readers built on it must survive: loops, shared tables, counts and sizes
// past the end, names without their end.
#include "resdir/ResDir.h"

#include "ExplorerFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace fixtures;
using namespace resdir;

namespace {

std::string Text(const TResName& n) {
    if (n.IsId()) return "#" + std::to_string(n.Id);
    return std::string(n.Name.begin(), n.Name.end());
}

// "type/name=data" for each entry, data without the zeros that align it.
std::vector<std::string> Describe(bytes::TByteSource& src, const std::vector<TResEntry>& entries) {
    std::vector<std::string> out;
    for (const TResEntry& e : entries) {
        std::vector<uint8_t> d = src.ReadBlock(e.Offset, e.Size);
        while (!d.empty() && d.back() == 0) d.pop_back();
        out.push_back(Text(e.Type) + "/" + Text(e.Name) + "=" + std::string(d.begin(), d.end()));
    }
    return out;
}

TFileWalk Walk(const std::vector<uint8_t>& bytes) {
    bytes::TMemorySource src(bytes);
    return WalkFile(src, "bad file");
}

// The PE directory of a file, through its data directory.
TPeDirectory PeDirectory(const std::vector<uint8_t>& bytes) {
    bytes::TMemorySource src(bytes);
    bytes::TPagedView f(&src, 0, src.Size(), "Read file");
    const uint64_t nt = f.U32(0x3C);
    const TPeHeaders h = ReadPeHeaders(f, nt);
    return WalkPeDirectory(f, h.RvaToOffset(h.ResourceRva, 16));
}

// The file offset of the resource directory's root.
size_t PeRoot(const std::vector<uint8_t>& bytes) {
    bytes::TMemorySource src(bytes);
    bytes::TPagedView f(&src, 0, src.Size(), "Read file");
    const TPeHeaders h = ReadPeHeaders(f, f.U32(0x3C));
    return size_t(h.RvaToOffset(h.ResourceRva, 16));
}

}  // namespace

TEST(ResDir, FourFormsListTheirResources) {
    const std::string dir = NewDir("resdir");
    const std::string rc = "1 RCDATA { \"one\" }\nNAMED RCDATA { \"two\" }\n3 MYTYPE { \"three\" }\n";
    // A PE table holds its named entries before the numbered ones.
    const std::vector<std::string> peWant{"MYTYPE/#3=three", "#10/NAMED=two", "#10/#1=one"};
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        TFileKind kind;
        std::vector<std::string> entries;
        bool wrestool;
    } cases[] = {
        {"PE32", ReadFile(BuildPe(dir, rc)), TFileKind::PE32, peWant, true},
        {"PE64", ReadFile(BuildPe(NewDir("resdir64"), rc, true)), TFileKind::PE64, peWant, true},
        {"NE",
         BuildNe({{0x800A, "", {{0x8001, "", Data("abc")}, {0, "NAMED", Data("xy")}}},
                  {0, "MYTYPE", {{0x8002, "", Data("z")}}}}),
         TFileKind::NE,
         {"#10/#1=abc", "#10/NAMED=xy", "MYTYPE/#2=z"},
         true},
        {"32-bit .RES",
         Cat({Res32Empty(), Res32Entry(10, 1, Data("one")), Res32NamedEntry(2, "BITMAP1", Data("bm1")),
              Res32NamedEntry(2, "ODD", Data("odd")), Res32Entry(6, 1, Data("str"), true)}),
         TFileKind::Res32,
         {"#10/#1=one", "#2/BITMAP1=bm1", "#2/ODD=odd", "#6/#1=str"},
         false},
        {"16-bit .RES",
         Cat({Res16Entry(10, 1, Data("one")), Res16NamedEntry(10, "FORM1", Data("form"))}),
         TFileKind::Res16,
         {"#10/#1=one", "#10/FORM1=form"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bytes::TMemorySource src(c.bytes);
        const TFileWalk w = WalkFile(src, "bad file");
        EXPECT_EQ(w.Kind, c.kind);
        EXPECT_EQ(Describe(src, w.Entries), c.entries);
        if (!c.wrestool) continue;
        // wrestool finds each resource at the same place with the same size
        // (in a PE, at its address rather than its file offset).
        const std::string path = dir + "/walked.bin";
        WriteFile(path, c.bytes);
        uint64_t delta = 0;
        if (c.kind != TFileKind::NE) {
            const auto rsrc = FindPeSection(src, bytes::GetU32(c.bytes.data() + 0x3C), ".rsrc", "bad file");
            ASSERT_TRUE(rsrc);
            delta = rsrc->VirtualAddress - rsrc->PointerToRawData;
        }
        const std::vector<WresEntry> wres = WrestoolList(path);
        ASSERT_EQ(wres.size(), w.Entries.size());
        for (const WresEntry& x : wres)
            EXPECT_TRUE(
                std::any_of(w.Entries.begin(), w.Entries.end(),
                            [&](const TResEntry& e) { return e.Offset + delta == x.offset && e.Size == x.size; }))
                << x.type << "/" << x.name;
    }
}

// Damaged PE directories: what is refused, and what is only left out.
TEST(ResDir, PeDirectoryFaults) {
    const std::string dir = NewDir("resdir");
    const auto good = ReadFile(BuildPe(dir, "1 RCDATA { \"a\" }\n2 RCDATA { \"b\" }\n3 RCDATA { \"c\" }\n"));
    const size_t root = PeRoot(good);
    const uint32_t names = bytes::GetU32(good.data() + root + 16 + 4) & 0x7FFFFFFF;
    auto patched = [&](size_t at, uint32_t v) {
        Bytes b{good};
        b.put32(root + at, v);
        return b.b;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string result;  // the entries, or the error
    } cases[] = {
        {"intact", good, "#10/#1=a #10/#2=b #10/#3=c "},
        {"a type's names are the root", patched(16 + 4, 0x80000000u), "Read file"},
        {"root counts past the end", patched(12, 0xFFFFFFFFu), "Read file"},
        {"a type's names far outside", patched(16 + 4, 0x80700000u), "Read file"},
        // A name whose languages lead back up the tree names no data.
        {"languages are the root", patched(names + 16 + 8 + 4, 0x80000000u), "#10/#1=a #10/#3=c "},
        {"languages are the type's names", patched(names + 16 + 16 + 4, 0x80000000u | names), "#10/#1=a #10/#2=b "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string result;
        try {
            bytes::TMemorySource src(c.bytes);
            for (const std::string& e : Describe(src, Walk(c.bytes).Entries)) result += e + " ";
            // The tree agrees with the entries: three names under the type.
            const TPeDirectory d = PeDirectory(c.bytes);
            EXPECT_EQ(d.Children(d.Types()[0]).size(), 3u);
        } catch (const EReadError& e) {
            result = e.what();
            if (result == "bad file") result = "Read file";
        }
        EXPECT_EQ(result, c.result);
    }
    // Data outside every section is listed by the tree but has no place:
    // its entry cannot be read, and the others still are.
    auto firstData = [](const TPeDirectory& d) { return d.Children(d.Children(d.Types()[0])[0])[0]; };
    const auto far = patched(firstData(PeDirectory(good)).Target, 0x40000000u);
    EXPECT_EQ(firstData(PeDirectory(far)).Rva, 0x40000000u);
    const TFileWalk w = Walk(far);
    ASSERT_EQ(w.Entries.size(), 3u);
    EXPECT_EQ(w.Entries[0].Offset, kUnmappedOffset);
    bytes::TMemorySource src(far);
    EXPECT_THROW(src.ReadBlock(w.Entries[0].Offset, w.Entries[0].Size), EReadError);
    EXPECT_EQ(Describe(src, {w.Entries[1], w.Entries[2]}), (std::vector<std::string>{"#10/#2=b", "#10/#3=c"}));
}

// Names are read when asked for: many entries that share one name of the
// longest length cost the resource service a bounded copy, not one each.
TEST(ResDir, SharedLongNamesAreBounded) {
    const std::string dir = NewDir("resdir");
    WriteFile(dir + "/big.bin", std::vector<uint8_t>(160 * 1024, 'x'));
    std::string rc = "BIG RCDATA \"big.bin\"\n";
    for (int i = 0; i < 80; ++i) rc += "N" + std::to_string(i) + " RCDATA { \"n\" }\n";
    auto bytes = ReadFile(BuildPe(dir, rc));
    const size_t root = PeRoot(bytes);
    const TPeDirectory d = PeDirectory(bytes);
    const auto names = d.Children(d.Types()[0]);
    ASSERT_EQ(names.size(), 81u);
    // Every name entry points at the first name, now 65535 units long (the
    // data after it in the section holds the units).
    Bytes b{bytes};
    b.put16(root + (names[0].Field & 0x7FFFFFFF), 0xFFFF);
    const size_t table = root + d.Types()[0].Target;
    for (size_t i = 0; i < names.size(); ++i) b.put32(table + 16 + 8 * i, names[0].Field);
    try {
        Walk(b.b);
        ADD_FAILURE() << "the names were copied whole";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "resource names too long");
    }
    // The tree is walked all the same; the explorer reads 127 units a name.
    bytes::TMemorySource src(b.b);
    bytes::TPagedView f(&src, 0, src.Size(), "Read file");
    const TPeDirectory shared = WalkPeDirectory(f, root);
    const TPeNode& last = shared.Children(shared.Types()[0]).back();
    const std::u16string name = ReadPeName(f, shared, last, 127);
    EXPECT_EQ(name.size(), 127u);
    EXPECT_EQ(name.substr(0, 5), u"BIG\x2N");  // the next names' counted units follow
}

// The .RES forms stop quietly at a header they cannot take and say so.
TEST(ResDir, ResFilesStopAtDamage) {
    auto zeroSizes = Res32Entry(10, 1, {});
    zeroSizes[4] = 0;  // header size 0: the next header would be this one
    auto hugeData = Res32Entry(10, 2, Data("x"));
    hugeData[0] = 0xF0, hugeData[1] = hugeData[2] = hugeData[3] = 0xFF;
    auto past16 = Res16Entry(10, 4, Data("x"));
    past16[8] = 0xFF;
    Bytes noNul;
    noNul.u8(0xFF).u16(10).fill(300, 'A');
    Bytes stringTyped;  // type "T", name "N"
    stringTyped.u32(1).u32(32).u16('T').u16(0).u16('N').u16(0).u32(0).u16(0x1030).u16(0x409).u32(0).u32(0);
    stringTyped.u8('s').pad(4);
    // An ordinal header claiming size 0: its 40 bytes of data would start
    // after the fixed header and end past the file (found by fuzzing).
    const std::vector<uint8_t> shortHeader = {
        0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0xFF, 0xFF, 0x01, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x30, 0x00, 0x09, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06,
        0x00, 0x70, 0x8F, 0x07, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const struct {
        const char* what;
        bool is32;
        std::vector<uint8_t> bytes;
        size_t entries;
        bool complete;
    } cases[] = {
        {"32: whole", true, Cat({Res32Empty(), Res32Entry(10, 1, Data("a"))}), 1, true},
        {"32: zero padding at the end", true, Cat({Res32Empty(), Res32Entry(10, 1, Data("a")), Bytes().fill(20).b}), 1,
         true},
        {"32: junk at the end", true, Cat({Res32Empty(), Res32Entry(10, 1, Data("a")), Data("junk")}), 1, false},
        {"32: zero sizes", true, Cat({Res32Empty(), Res32Entry(10, 9, Data("ok")), zeroSizes, zeroSizes}), 2, false},
        {"32: data past the end", true, Cat({Res32Empty(), hugeData, Res32Entry(10, 3, Data("y"))}), 1, false},
        {"32: name of 128", true, Cat({Res32Empty(), Res32NamedEntry(10, std::string(128, 'L'), Data("x"))}), 0, false},
        {"32: name of 127", true, Cat({Res32Empty(), Res32NamedEntry(10, std::string(127, 'L'), Data("x"))}), 1, true},
        {"32: string type", true, Cat({Res32Empty(), stringTyped.b, Res32Entry(10, 3, Data("y"))}), 2, true},
        {"32: data past the end, header size short of it", true, shortHeader, 1, false},
        {"16: zero padding at the end", false, Cat({Res16Entry(10, 1, Data("a")), Bytes().fill(40).b}), 1, true},
        {"16: name without its NUL", false, Cat({Res16Entry(10, 1, Data("a")), noNul.b}), 1, false},
        {"16: data past the end", false, Cat({past16, Res16Entry(10, 5, Data("y"))}), 1, false},
        {"16: cut inside the first header", false, {0xFF, 6, 0, 0xFF, 1}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bytes::TMemorySource src(c.bytes);
        const TResWalk w = c.is32 ? WalkRes32(src, 0, src.Size()) : WalkRes16(src);
        EXPECT_EQ(w.Entries.size(), c.entries);
        EXPECT_EQ(w.Complete, c.complete);
        // The strict form takes a file only whole.
        if (c.complete)
            EXPECT_EQ(CompleteEntries(w, "bad").size(), c.entries);
        else
            EXPECT_THROW(CompleteEntries(w, "bad"), EReadError);
    }
    bytes::TMemorySource typed(Cat({Res32Empty(), stringTyped.b}));
    const TResWalk w = WalkRes32(typed, 0, typed.Size());
    ASSERT_EQ(w.Entries.size(), 1u);
    EXPECT_EQ(Text(w.Entries[0].Type) + "/" + Text(w.Entries[0].Name), "T/N");
    EXPECT_EQ(w.Entries[0].Language, 0x409);
    EXPECT_EQ(w.Entries[0].Size, 1u);

    // A file of many empty 16-bit headers is walked once, not once per
    // header (it would not finish otherwise).
    bytes::TMemorySource empties(Cat({Bytes().fill(8 * 50000).b, Data("x")}));
    EXPECT_FALSE(WalkRes16(empties).Complete);
}

TEST(ResDir, NeTableFaults) {
    const auto good = BuildNe({{0x800A, "", {{0x8001, "", Data("abc")}}}});
    const size_t table = 0x40 + bytes::GetU16(good.data() + 0x40 + 0x24);
    auto walk = [&](const std::vector<uint8_t>& b) {
        bytes::TMemorySource src(b);
        bytes::TCachedReader f(src);
        return ReadNeTable(f, table);
    };
    EXPECT_EQ(NeEntries(walk(good)).size(), 1u);
    Bytes shift{good};
    shift.put16(table, 25);
    EXPECT_EQ(walk(shift.b).AlignShift, 25);
    EXPECT_THROW(NeEntries(walk(shift.b)), EReadError);
    Bytes count{good};
    count.put16(table + 4, 0x7000);  // records past the table's 64 KiB
    count.b.resize(0x20000, 0);
    EXPECT_THROW(walk(count.b), EReadError);
    EXPECT_THROW(walk(std::vector<uint8_t>(good.begin(), good.begin() + long(table) + 6)), EReadError);
    EXPECT_TRUE(Walk(BuildNe({}, {.noResourceTable = true})).Entries.empty());
}

// A walk keeps no more than one entry past the limit, however many the file
// holds, and the strict form names the limit, not damage.
TEST(ResDir, ResWalksStopPastTheEntryLimit) {
    const size_t n = 3 * kMaxEntries;
    for (const bool is32 : {true, false}) {
        SCOPED_TRACE(is32 ? "32-bit" : "16-bit");
        const std::vector<uint8_t> entry = is32 ? Res32Entry(10, 1, {}) : Res16Entry(10, 1, {});
        std::vector<uint8_t> file = is32 ? Res32Empty() : std::vector<uint8_t>();
        for (size_t i = 0; i < n; ++i) file.insert(file.end(), entry.begin(), entry.end());
        bytes::TMemorySource src(file);
        const TResWalk w = is32 ? WalkRes32(src, 0, src.Size()) : WalkRes16(src);
        EXPECT_TRUE(w.TooMany);
        EXPECT_EQ(w.Entries.size(), kMaxEntries + 1);
        try {
            CompleteEntries(w, "bad");
            ADD_FAILURE() << "accepted";
        } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), kTooManyResources);
        }
        EXPECT_THROW(WalkFile(src, "bad"), EReadError);
    }
}
