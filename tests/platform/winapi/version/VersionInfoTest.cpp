// The version service on real PE fixtures (made by the LLVM resource tools
// and checked by pefile), on 16-bit .RES and NE files, on our own binaries,
// and on broken blocks that must end the walk without a crash or a loop.
#include "winapi/VersionInfo.h"
#include "winapi/ModuleResources.h"

#include "support/VersionFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace winapi;
using namespace qvtest;

namespace {

// The table name 040904E4 joins language 0x409 and code page 0x4E4, which is 1252, the same pair
// the Translation value gives. The four file version numbers differ from the four product ones, so
// a mixed-up field shows in the comparisons.
const char* kRc = R"(1 VERSIONINFO
FILEVERSION 1,2,3,4
PRODUCTVERSION 5,6,7,8
FILEOS 0x40004
FILETYPE 2
{
 BLOCK "StringFileInfo"
 {
  BLOCK "040904E4"
  {
   VALUE "CompanyName", "Zorv Tools\0"
   VALUE "FileDescription", "Fixture library\0"
   VALUE "ProductVersion", "5.6.7.8\0"
  }
 }
 BLOCK "VarFileInfo"
 {
  VALUE "Translation", 0x409, 1252
 }
}
)";

struct Fixtures {
    std::string res, pe32, pe64;
};

// Builds the .RES and both PE fixtures once per test run.
const Fixtures& PeFixtures() {
    // The static is filled by the first test that asks, and a failed tool is reported in that
    // test. The checks are EXPECT because ASSERT needs a function returning void, so later steps
    // still run after a failure.
    static Fixtures f = [] {
        Fixtures x;
        std::string dir = WorkDir() + "/pe";
        RunTool({"mkdir", "-p", dir});
        std::ofstream(dir + "/v.rc") << kRc;
        x.res = dir + "/v.res";
        EXPECT_EQ(RunTool({"llvm-rc-14", "/no-preprocess", "/FO", x.res, "--", dir + "/v.rc"}), 0);
        // The resource is wrapped in an object file per machine and then linked into a DLL with
        // nothing else in it. There is no code, hence the entry address 0.
        EXPECT_EQ(RunTool({"llvm-cvtres-14", "/machine:x86", "/out:" + dir + "/v32.obj", x.res}), 0);
        EXPECT_EQ(RunTool({"llvm-cvtres-14", "/machine:x64", "/out:" + dir + "/v64.obj", x.res}), 0);
        x.pe32 = dir + "/v32.dll";
        x.pe64 = dir + "/v64.dll";
        EXPECT_EQ(RunTool({"ld", "-m", "i386pe", "--dll", "-e", "0", "-o", x.pe32, dir + "/v32.obj"}), 0);
        EXPECT_EQ(RunTool({"ld", "-m", "i386pep", "--dll", "-e", "0", "-o", x.pe64, dir + "/v64.obj"}), 0);
        return x;
    }();
    return f;
}

// Asks for the size first and then fills a buffer of exactly that size, as callers of the service
// do. An empty result stands both for a file without version information and for a failed read, so
// tests check for empty before querying.
std::vector<uint8_t> ReadInfo(const std::string& file) {
    uint32_t size = GetFileVersionInfoSize(file);
    std::vector<uint8_t> buf(size);
    if (size && !GetFileVersionInfo(file, size, buf.data())) buf.clear();
    return buf;
}

std::optional<std::string> Str(const std::vector<uint8_t>& b, const std::string& path) {
    return VerQueryString(b.data(), uint32_t(b.size()), path);
}

// What pefile reads from the same file: "key=value" lines.
std::map<std::string, std::string> PefileView(const std::string& file) {
    // pefile gives Translation as hexadecimal words. They are printed in decimal, so 0x0409 0x04e4
    // becomes "1033,1252".
    const char* script = R"(import sys, pefile
pe = pefile.PE(sys.argv[1])
ffi = pe.VS_FIXEDFILEINFO[0]
print("FileVersionMS=%d" % ffi.FileVersionMS)
print("FileVersionLS=%d" % ffi.FileVersionLS)
print("ProductVersionMS=%d" % ffi.ProductVersionMS)
print("ProductVersionLS=%d" % ffi.ProductVersionLS)
for fi in pe.FileInfo[0]:
    if fi.Key == b"StringFileInfo":
        for st in fi.StringTable:
            for k, v in st.entries.items():
                print("%s=%s" % (k.decode(), v.decode()))
    if fi.Key == b"VarFileInfo":
        for var in fi.Var:
            print("Translation=%s" % ",".join(str(int(x, 16)) for x in var.entry[b"Translation"].split()))
)";
    std::string out;
    EXPECT_EQ(RunTool({"/usr/bin/python3", "-c", script, file}, &out), 0);
    std::map<std::string, std::string> m;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // Cuts at the first equals sign, so a value may contain more of them. Lines without one
        // are ignored.
        auto eq = line.find('=');
        if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return m;
}

}  // namespace

TEST(VersionInfo, PeFixturesAgreeWithPefile) {
    for (const std::string& file : {PeFixtures().pe32, PeFixtures().pe64}) {
        SCOPED_TRACE(file);
        auto b = ReadInfo(file);
        ASSERT_FALSE(b.empty());
        auto fixed = VerQueryFixed(b.data(), uint32_t(b.size()));
        ASSERT_TRUE(fixed);
        auto py = PefileView(file);
        EXPECT_EQ(std::to_string(fixed->dwFileVersionMS), py["FileVersionMS"]);
        EXPECT_EQ(std::to_string(fixed->dwFileVersionLS), py["FileVersionLS"]);
        EXPECT_EQ(std::to_string(fixed->dwProductVersionMS), py["ProductVersionMS"]);
        EXPECT_EQ(std::to_string(fixed->dwProductVersionLS), py["ProductVersionLS"]);
        // Fixed expectations beside the comparison with pefile. Each 32-bit field packs two
        // numbers, the first in the high half: 1,2 gives 0x00010002, and 7,8, the end of the
        // product version, gives 0x00070008.
        EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
        EXPECT_EQ(fixed->dwProductVersionLS, 0x00070008u);
        for (const char* key : {"CompanyName", "FileDescription", "ProductVersion"}) {
            auto v = Str(b, std::string("\\StringFileInfo\\040904E4\\") + key);
            ASSERT_TRUE(v) << key;
            // A key pefile did not report reads as an empty string from the map, so it fails here
            // instead of passing unnoticed.
            EXPECT_EQ(*v, py[key]);
        }
        EXPECT_EQ(*Str(b, "\\StringFileInfo\\040904E4\\CompanyName"), "Zorv Tools");
    }
}

TEST(VersionInfo, KeysIgnoreCaseAndTranslationReads) {
    auto b = ReadInfo(PeFixtures().pe32);
    EXPECT_EQ(Str(b, "\\stringfileinfo\\040904e4\\companyname"), "Zorv Tools");
    EXPECT_EQ(Str(b, "\\StringFileInfo\\040904E4\\ProductVERSION"), "5.6.7.8");
    // A missing string in a present table and a missing table both give no value, not an empty
    // string.
    EXPECT_FALSE(Str(b, "\\StringFileInfo\\040904E4\\LegalTrademarks"));
    EXPECT_FALSE(Str(b, "\\StringFileInfo\\04070000\\CompanyName"));
    const void* p = nullptr;
    uint32_t len = 0;
    ASSERT_TRUE(VerQueryValue(b.data(), uint32_t(b.size()), "\\VarFileInfo\\Translation", &p, &len));
    // One translation is two 16-bit words, language and then code page. They are put together from
    // bytes, low byte first, so the test does not depend on the alignment of the pointer.
    ASSERT_EQ(len, 4u);
    auto* t = static_cast<const uint8_t*>(p);
    EXPECT_EQ(t[0] | t[1] << 8, 0x409);
    EXPECT_EQ(t[2] | t[3] << 8, 1252);
    EXPECT_EQ(PefileView(PeFixtures().pe32)["Translation"], "1033,1252");
    // The text value's length counts characters with the terminating NUL.
    ASSERT_TRUE(VerQueryValue(b.data(), uint32_t(b.size()), "\\StringFileInfo\\040904E4\\ProductVersion", &p, &len));
    EXPECT_EQ(len, 8u);
}

TEST(VersionInfo, EveryCarrierFormGivesTheSameAnswers) {
    VerSpec spec;
    // The version numbers stay at the defaults of VerSpec, and the checks below compare with the
    // same spec, so they hold whatever those defaults are.
    spec.strings = {{"CompanyName", "Zorv"}, {"FileDescription", "Sixteen"}};
    std::string dir = WorkDir();
    struct Case {
        std::string name;
        Bytes file;
    };
    // Type 16 is the version resource and 1 its name. The last case puts a 32-bit block into a
    // 16-bit NE file, so the form of the block must be told from the block itself and not from its
    // container.
    std::vector<Case> cases = {
        {"res32.res", Res32File(16, 1, Version32(spec))},
        {"res16.res", Res16File(16, 1, Version16(spec))},
        {"ne16.exe", NeFile(16, 1, Version16(spec))},
        {"ne32block.exe", NeFile(16, 1, Version32(spec))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir + "/" + c.name, c.file);
        auto b = ReadInfo(dir + "/" + c.name);
        ASSERT_FALSE(b.empty());
        auto fixed = VerQueryFixed(b.data(), uint32_t(b.size()));
        ASSERT_TRUE(fixed);
        EXPECT_EQ(fixed->dwFileVersionMS, spec.fileMS);
        EXPECT_EQ(fixed->dwFileVersionLS, spec.fileLS);
        EXPECT_EQ(fixed->dwProductVersionMS, spec.prodMS);
        EXPECT_EQ(Str(b, "\\StringFileInfo\\040904e4\\companyname"), "Zorv");
        EXPECT_EQ(Str(b, "\\StringFileInfo\\040904E4\\FileDescription"), "Sixteen");
        const void* p;
        uint32_t len;
        EXPECT_TRUE(VerQueryValue(b.data(), uint32_t(b.size()), "\\VarFileInfo\\Translation", &p, &len));
        EXPECT_EQ(len, 4u);
    }
    // The .RES that llvm-rc wrote, read directly.
    auto b = ReadInfo(PeFixtures().res);
    EXPECT_EQ(Str(b, "\\StringFileInfo\\040904E4\\FileDescription"), "Fixture library");
}

TEST(VersionInfo, OurOwnBinariesCarryTheProductVersion) {
    std::string expected = QV_PRODUCT_VERSION;
    while (std::count(expected.begin(), expected.end(), '.') < 3) expected += ".0";
    std::istringstream list(QV_OWN_BINARIES);
    std::string file;
    // Counts the files so that an empty list fails at the end instead of passing without a single
    // check.
    int seen = 0;
    while (std::getline(list, file, '|')) {
        SCOPED_TRACE(file);
        ++seen;
        auto b = ReadInfo(file);
        ASSERT_FALSE(b.empty());
        auto fixed = VerQueryFixed(b.data(), uint32_t(b.size()));
        ASSERT_TRUE(fixed);
        std::ostringstream v;
        // Unpacks the two halves of each field, high half first: 0x00020001 prints as 2.1.
        v << (fixed->dwProductVersionMS >> 16) << '.' << (fixed->dwProductVersionMS & 0xFFFF) << '.'
          << (fixed->dwProductVersionLS >> 16) << '.' << (fixed->dwProductVersionLS & 0xFFFF);
        EXPECT_EQ(v.str(), expected);
        EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
        EXPECT_EQ(Str(b, "\\StringFileInfo\\040904E4\\ProductVersion"), expected);
        // The embedded name must match the file's own name without folders. Without a slash, rfind
        // gives npos, and adding 1 wraps to 0, which keeps the whole string.
        std::string base = file.substr(file.rfind('/') + 1);
        EXPECT_EQ(Str(b, "\\StringFileInfo\\040904E4\\OriginalFilename"), base);
    }
    EXPECT_GE(seen, 1);
    auto b = ReadInfo(QV_RESTEST_LIB);
    EXPECT_EQ(Str(b, "\\StringFileInfo\\040904E4\\FileDescription"), "Resource test module");
}

// Several languages of version resource 1: the lookup takes the neutral
// one, else U.S. English, else the first in the directory, wherever they
// stand. The PE files come from llvm-rc; their directories sort languages
// by number, so Arabic (0x401) stands before German and English there.
TEST(VersionInfo, SeveralLanguagesPickNeutralThenEnglishThenFirst) {
    // One language version of the resource. The table key is the language in four hex digits
    // followed by code page 04E4, so each version has its own path and a wrong pick cannot answer
    // the query for the right one.
    struct Lang {
        uint16_t id;
        const char* table;
        const char* product;
    };
    const Lang ar{0x401, "040104E4", "Arabic product"}, de{0x407, "040704E4", "German product"},
        en{0x409, "040904E4", "English product"}, neutral{0, "000004E4", "Neutral product"};
    auto rc = [](const std::vector<Lang>& langs) {
        std::string s;
        for (const Lang& l : langs) {
            // A language id holds the primary language in its low 10 bits and the sublanguage
            // above them, and the LANGUAGE statement wants them apart: 0x409 gives 9 and 1.
            s += "LANGUAGE " + std::to_string(l.id & 0x3FF) + ", " + std::to_string(l.id >> 10) + "\n";
            s += std::string("1 VERSIONINFO\nFILEVERSION 1,0,0,0\n{\n BLOCK \"StringFileInfo\"\n {\n  BLOCK \"") +
                 l.table + "\"\n  {\n   VALUE \"ProductName\", \"" + l.product +
                 "\\0\"\n  }\n }\n BLOCK \"VarFileInfo\"\n {\n  VALUE \"Translation\", " + std::to_string(l.id) +
                 ", 1252\n }\n}\n";
        }
        return s;
    };
    // A 32-bit .RES in the given order, byte by byte.
    auto res = [](const std::vector<Lang>& langs) {
        Bytes b;
        // These 32 bytes are the empty entry that opens a 32-bit .RES: data size 0, header size
        // 32, and type and name both the number 0.
        for (uint32_t x : {0u, 32u, 0xFFFFu, 0xFFFFu, 0u, 0u, 0u, 0u}) Add32(b, x);
        for (const Lang& l : langs) {
            VerSpec v;
            v.table = l.table;
            v.lang = l.id;
            v.strings = {{"ProductName", l.product}};
            Bytes one = Res32File(16, 1, Version32(v), l.id);
            // Each single file brings its own opening entry, so its first 32 bytes are left out.
            // Only the one written above may stand in the joined file.
            b.insert(b.end(), one.begin() + 32, one.end());
        }
        return b;
    };
    struct Case {
        const char* name;
        std::vector<Lang> langs;
        bool pe;
        uint16_t firstInDirectory;
        Lang want;
    };
    // German and Arabic appear twice on purpose. In the DLL the directory is sorted and Arabic
    // comes first, while the .RES keeps the written order and German comes first. With neither
    // neutral nor English present, the answer follows that order.
    const std::vector<Case> cases = {
        {"ar-en.dll", {ar, en}, true, 0x401, en},
        {"ar-de.dll", {de, ar}, true, 0x401, ar},
        {"ar-de-en.dll", {en, de, ar}, true, 0x401, en},
        {"ar-en-neutral.res", {ar, en, neutral}, false, 0x401, neutral},
        {"de-en.res", {de, en}, false, 0x407, en},
        {"de-ar.res", {de, ar}, false, 0x407, de},
    };
    const std::string dir = WorkDir() + "/langs";
    RunTool({"mkdir", "-p", dir});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir + "/" + c.name;
        if (c.pe) {
            std::ofstream(file + ".rc") << rc(c.langs);
            ASSERT_EQ(RunTool({"llvm-rc-14", "/no-preprocess", "/FO", file + ".res", "--", file + ".rc"}), 0);
            ASSERT_EQ(RunTool({"llvm-cvtres-14", "/machine:x86", "/out:" + file + ".obj", file + ".res"}), 0);
            ASSERT_EQ(RunTool({"ld", "-m", "i386pe", "--dll", "-e", "0", "-o", file, file + ".obj"}), 0);
        } else {
            WriteBytes(file, res(c.langs));
        }
        const ResourceImage img = ResourceImage::Open(file);
        std::vector<uint16_t> versions;
        // Collects the languages in directory order. The check on the first one proves the order
        // the case is built on before the choice itself is tested.
        for (const ResourceEntry& e : img.Entries())
            if (e.Type.Id == RT_VERSION) versions.push_back(e.Language);
        ASSERT_EQ(versions.size(), c.langs.size());
        EXPECT_EQ(versions[0], c.firstInDirectory);
        ASSERT_NE(img.Find(RT_VERSION, 1), nullptr);
        EXPECT_EQ(img.Find(RT_VERSION, 1)->Language, c.want.id);
        const auto b = ReadInfo(file);
        // Only the block of the wanted language has this table, so the size and read calls must
        // have made the same choice as Find.
        EXPECT_EQ(Str(b, std::string("\\StringFileInfo\\") + c.want.table + "\\ProductName"), c.want.product);
        const void* p = nullptr;
        uint32_t len = 0;
        ASSERT_TRUE(VerQueryValue(b.data(), uint32_t(b.size()), "\\VarFileInfo\\Translation", &p, &len));
        EXPECT_EQ(static_cast<const uint8_t*>(p)[0] | static_cast<const uint8_t*>(p)[1] << 8, c.want.id);
    }
}

TEST(VersionInfo, MissingAndForeignFilesHaveNone) {
    std::string dir = WorkDir();
    WriteBytes(dir + "/text.txt", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    WriteBytes(dir + "/empty", Bytes{});
    // A well-formed .RES whose only entry has type 6, so the container is read but holds no
    // version resource.
    WriteBytes(dir + "/nover.res", Res32File(6, 1, Bytes(8, 0)));
    for (const std::string& f : {dir + "/absent", dir + "/text.txt", dir + "/empty", dir + "/nover.res", dir,
                                 std::string("/proc/self/status")}) {
        // The folder cannot be read as a file, and files under /proc report size 0 although they
        // have content. Both must come out as no information.
        EXPECT_EQ(GetFileVersionInfoSize(f), 0u) << f;
        uint8_t buf[8];
        EXPECT_FALSE(GetFileVersionInfo(f, sizeof buf, buf)) << f;
    }
}

// Broken blocks: each mutation of a good block must end the walk with "no
// version information" for the path that crosses it, without reading outside
// the buffer (the sanitizer build checks that) or looping.
TEST(VersionInfo, BrokenBlocksEndTheWalk) {
    VerSpec spec;
    const Bytes good32 = Version32(spec), good16 = Version16(spec);
    // Offsets in the 32-bit block: root header 40, fixed info 52, so the
    // StringFileInfo block starts at 92 and its string table at 128.
    const size_t sfi = 92, table = sfi + 36, firstString = table + 24;
    // The key starts 6 bytes into the block. This stops the test if the builder's layout moves,
    // since the mutations below would then hit other fields.
    ASSERT_EQ(good32[sfi + 6], 'S');
    struct Case {
        const char* name;
        std::function<void(Bytes&)> mutate;
        const char* path;
    };
    // The path of each case must cross the damaged spot. A root length of 44 ends inside the fixed
    // info, which runs from 40 to 92, and byte 40 is the first of its signature. A string length
    // of 8 leaves room for one character after the 6-byte header, so its key has no NUL.
    std::vector<Case> cases = {
        {"root length 0", [](Bytes& b) { Put16(b, 0, 0); }, "\\"},
        {"root beyond buffer", [](Bytes& b) { Put16(b, 0, uint16_t(b.size() + 4)); }, "\\"},
        {"root shorter than its value", [](Bytes& b) { Put16(b, 0, 44); }, "\\"},
        {"bad signature", [](Bytes& b) { b[40] = 0; }, "\\"},
        {"child length 0", [&](Bytes& b) { Put16(b, sfi, 0); }, "\\StringFileInfo\\040904E4\\CompanyName"},
        {"child beyond parent", [&](Bytes& b) { Put16(b, sfi, uint16_t(b.size())); },
         "\\StringFileInfo\\040904E4\\CompanyName"},
        {"grandchild beyond parent", [&](Bytes& b) { Put16(b, table, 0x7FFF); },
         "\\StringFileInfo\\040904E4\\CompanyName"},
        {"string length 0", [&](Bytes& b) { Put16(b, firstString, 0); }, "\\StringFileInfo\\040904E4\\CompanyName"},
        {"key without end", [&](Bytes& b) { Put16(b, firstString, 8); }, "\\StringFileInfo\\040904E4\\CompanyName"},
        {"truncated", [](Bytes& b) { b.resize(b.size() / 2); }, "\\VarFileInfo\\Translation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = good32;
        c.mutate(b);
        const void* p = nullptr;
        uint32_t len = 0;
        EXPECT_FALSE(VerQueryValue(b.data(), uint32_t(b.size()), c.path, &p, &len));
        // Written as a file, the size call rejects the broken roots too.
        WriteBytes(WorkDir() + "/broken.res", Res32File(16, 1, b));
        // Size 0 is a valid answer for a broken root. With damage further down the block may still
        // be handed out, and then the query on the copy has to fail just as it does on the
        // original bytes.
        uint32_t size = GetFileVersionInfoSize(WorkDir() + "/broken.res");
        std::vector<uint8_t> copy(size);
        if (size) {
            ASSERT_TRUE(GetFileVersionInfo(WorkDir() + "/broken.res", size, copy.data()));
            EXPECT_FALSE(VerQueryValue(copy.data(), size, c.path, &p, &len));
        }
    }
    // The good blocks pass every path used above.
    for (const Bytes* g : {&good32, &good16})
        for (const char* path : {"\\", "\\StringFileInfo\\040904E4\\CompanyName", "\\VarFileInfo\\Translation"}) {
            // Without this, a misspelt path would make the broken cases above pass for the wrong
            // reason.
            const void* p;
            uint32_t len;
            EXPECT_TRUE(VerQueryValue(g->data(), uint32_t(g->size()), path, &p, &len)) << path;
        }
    // A 16-bit child of length 0 amid its siblings.
    Bytes b16 = good16;
    // In the 16-bit form the root header is 20 bytes, two words and a 16-byte ANSI key, so the
    // first child is at 20 + 52 = 72. A length of 0 gives no way to step to the next sibling, so
    // the search has to stop there.
    Put16(b16, 20 + 52, 0);
    const void* p;
    uint32_t len;
    EXPECT_FALSE(VerQueryValue(b16.data(), uint32_t(b16.size()), "\\VarFileInfo\\Translation", &p, &len));
}

TEST(VersionInfo, HostileContainersAreRejected) {
    VerSpec spec;
    Bytes ne = NeFile(16, 1, Version16(spec));
    Bytes pe;
    {
        std::ifstream in(PeFixtures().pe32, std::ios::binary);
        pe.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        const char* name;
        Bytes file;
    };
    std::vector<Case> cases;
    {
        Bytes b = ne;
        // The NE header is at 0x40 and its resource table 0x40 further on. After the 2-byte shift
        // and the 8-byte type record comes the first entry, whose first word, at 0x8A, is the data
        // offset.
        Put16(b, 0x40 + 0x40 + 2 + 8, 0xFFFF);  // data offset far beyond the file
        cases.push_back({"ne offset beyond", b});
    }
    {
        Bytes b = ne;
        // Offsets are counted in units of 1 << shift, so with 30 even an offset of 1 means one
        // gigabyte.
        Put16(b, 0x40 + 0x40, 30);  // alignment shift
        cases.push_back({"ne shift", b});
    }
    {
        Bytes b = pe;
        // The DOS header keeps the position of the PE header at 0x3C. Only its low word is changed
        // here.
        Put16(b, 0x3C, 0xFFF0);
        cases.push_back({"pe header beyond", b});
    }
    {
        // Cut the file in the middle of the version resource.
        Bytes b = pe;
        // The start of the version block's key as UTF-16 bytes. The closing NUL of the literal is
        // left out of the search, which leaves 11 bytes.
        const char key[] = "V\0S\0_\0V\0E\0R";
        auto at = std::search(b.begin(), b.end(), key, key + sizeof key - 1);
        ASSERT_NE(at, b.end());
        // The key stands 6 bytes into its block, so 46 bytes of the block remain: 40 of header,
        // key and padding, and 6 of the fixed info.
        b.resize(size_t(at - b.begin()) + 40);
        cases.push_back({"pe truncated", b});
    }
    {
        Bytes b = Res32File(16, 1, Version32(spec));
        // The first 32 bytes are the empty opening entry. The two words set the real entry's data
        // size to 0x7FFFFFFF, far more than the file holds.
        Put16(b, 32, 0xFFFF);  // data size of the entry
        Put16(b, 34, 0x7FFF);
        cases.push_back({"res size beyond", b});
    }
    {
        Bytes b = Res16File(16, 1, Version16(spec));
        // One missing byte is enough: the entry still announces its full length.
        b.pop_back();
        cases.push_back({"res16 truncated", b});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(WorkDir() + "/hostile", c.file);
        // The size call itself has to refuse, so that a caller never gets as far as allocating a
        // buffer for such a file.
        EXPECT_EQ(GetFileVersionInfoSize(WorkDir() + "/hostile"), 0u);
    }
}
