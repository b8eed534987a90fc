// The export check without loading: our own libraries and the tests' add-in
// against what `nm -D` says they define, and files that are no library or
// a damaged one (every cut of a real library) answering false.
#include "winapi/ElfExports.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path Work() { return fs::path(std::getenv("QV_TEST_WORK_DIR")); }

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Symbols nm lists for the library: defined (exported) or undefined.
std::set<std::string> NmSymbols(const std::string& lib, bool defined) {
    const std::string cmd =
        std::string("nm -D ") + (defined ? "--defined-only " : "--undefined-only ") + "'" + lib + "'";
    std::set<std::string> out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::istringstream s(line);
        std::string a, b, c;
        s >> a >> b;
        if (s >> c) {
            if (c.find('@') != std::string::npos) c = c.substr(0, c.find('@'));
            out.insert(c);
        } else {
            if (b.find('@') != std::string::npos) b = b.substr(0, b.find('@'));
            out.insert(b);  // undefined: "U name"
        }
    }
    ::pclose(p);
    return out;
}

}  // namespace

TEST(ElfExports, OwnLibrariesAnswerAsTheirExportsSay) {
    struct Case {
        std::string lib;
        const char* symbol;
        bool exported;
    };
    std::vector<Case> cases = {
        {TEST_ADDIN_PATH, "INITEXPERT0016", true}, {SIEVEX_PATH, "FileGrep", true}, {SIEVEX_PATH, "GrepLine", true},
        {SIEVEX_PATH, "INITEXPERT0016", false},    {SIEVEX_PATH, "FileGre", false}, {SIEVEX_PATH, "", false},
    };
    if (std::string(QUORVANE_PATH).size()) {
        cases.push_back({QUORVANE_PATH, "INITEXPERT0016", true});
        cases.push_back({QUORVANE_PATH, "RunExpertExpert", true});
        // Linked in but hidden by the version script.
        cases.push_back({QUORVANE_PATH, "ReportToIde", false});
    }
    for (const Case& c : cases)
        EXPECT_EQ(winapi::ElfExportsSymbol(c.lib, c.symbol), c.exported) << c.lib << " " << c.symbol;
}

TEST(ElfExports, AgreesWithNmOnEveryDynamicSymbol) {
    for (const std::string& lib : {std::string(SIEVEX_PATH), std::string(TEST_ADDIN_PATH)}) {
        const std::set<std::string> defined = NmSymbols(lib, true);
        const std::set<std::string> undefined = NmSymbols(lib, false);
        ASSERT_FALSE(defined.empty()) << lib;
        ASSERT_FALSE(undefined.empty()) << lib;
        for (const std::string& s : defined) EXPECT_TRUE(winapi::ElfExportsSymbol(lib, s)) << lib << " " << s;
        // Imports are named in the table but not defined there.
        for (const std::string& s : undefined) {
            if (defined.count(s)) continue;
            EXPECT_FALSE(winapi::ElfExportsSymbol(lib, s)) << lib << " " << s;
        }
    }
}

TEST(ElfExports, NoLibraryIsNoExport) {
    const fs::path text = Work() / "notes.so";
    std::ofstream(text) << "INITEXPERT0016\n";
    const fs::path header = Work() / "header.so";
    std::ofstream(header, std::ios::binary) << std::string("\x7f"
                                                           "ELF\x02\x01\x01",
                                                           7);
    for (const std::string& path :
         {text.string(), header.string(), (Work() / "missing.so").string(), Work().string(), std::string("/dev/null")})
        EXPECT_FALSE(winapi::ElfExportsSymbol(path, "INITEXPERT0016")) << path;
}

// Every prefix of a real library, and copies with one header field broken,
// answer without a crash (the sanitizer build checks the reads); a cut before
// the tables gives false, and broken section headers change nothing.
TEST(ElfExports, DamagedLibrariesAreReadSafely) {
    const std::string image = ReadAll(TEST_ADDIN_PATH);
    ASSERT_GT(image.size(), 1000u);
    const auto* data = reinterpret_cast<const uint8_t*>(image.data());
    EXPECT_TRUE(winapi::ElfImageExportsSymbol(data, image.size(), "INITEXPERT0016"));
    for (size_t n = 0; n < image.size(); n += (n < 256 ? 1 : 97))
        winapi::ElfImageExportsSymbol(data, n, "INITEXPERT0016");
    EXPECT_FALSE(winapi::ElfImageExportsSymbol(data, 64, "INITEXPERT0016"));
    auto exports = [](const std::string& bytes) {
        return winapi::ElfImageExportsSymbol(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                             "INITEXPERT0016");
    };
    // Program headers beyond the file, of a wrong entry size, none, or too many.
    const std::pair<size_t, std::string> broken[] = {
        {39, "\xff"}, {54, "\xff"}, {56, std::string(2, '\0')}, {57, "\xff"}};
    for (const auto& [at, bytes] : broken) {
        std::string bad = image;
        bad.replace(at, bytes.size(), bytes);
        EXPECT_FALSE(exports(bad)) << at;
    }
    // Every byte of the program headers and of the dynamic segment set to
    // 0xFF in turn; the section table, which the loader does not read,
    // changes nothing.
    Elf64_Ehdr eh;
    std::memcpy(&eh, data, sizeof eh);
    std::vector<std::pair<uint64_t, uint64_t>> ranges = {{eh.e_phoff, eh.e_phnum * sizeof(Elf64_Phdr)}};
    for (size_t i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        std::memcpy(&ph, data + eh.e_phoff + i * sizeof ph, sizeof ph);
        if (ph.p_type == PT_DYNAMIC) ranges.push_back({ph.p_offset, ph.p_filesz});
    }
    ASSERT_EQ(ranges.size(), 2u);
    for (const auto& [from, size] : ranges)
        for (uint64_t at = from; at < from + size; ++at) {
            std::string bad = image;
            bad[at] = '\xff';
            exports(bad);
        }
    std::string noSections = image;
    for (uint64_t at = eh.e_shoff; at < noSections.size(); ++at) noSections[at] = '\xff';
    for (size_t at : {size_t(40), size_t(58), size_t(60)}) noSections[at] = '\xff';
    EXPECT_TRUE(exports(noSections));
}

// A library that exports the entry but was built for another class, byte
// order or machine cannot be loaded here: copies of a real one with that
// header field changed (as readelf reads them) are no export, the
// unchanged copy is.
TEST(ElfExports, LibrariesForAnotherMachineAreNoExport) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the copies are changed to machines other than x86-64";
#endif
    const std::string image = ReadAll(TEST_ADDIN_PATH);
    ASSERT_GT(image.size(), 64u);
    const struct {
        const char* what;
        size_t at;
        std::string bytes;
        const char* readelf;  // the line readelf -h shows for the change
    } cases[] = {
        {"unchanged", 0, "", "ELF64"},
        {"32-bit class", 4, "\x01", "ELF32"},
        {"big-endian", 5, "\x02", "big endian"},
        {"arm64", 18, std::string("\xb7\x00", 2), "AArch64"},
        {"i386", 18, std::string("\x03\x00", 2), "Intel 80386"},
        {"no machine", 18, std::string("\x00\x00", 2), "Machine:                           None"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = image;
        bad.replace(c.at, c.bytes.size(), c.bytes);
        const fs::path path = Work() / (std::string("machine-") + std::to_string(&c - cases) + ".so");
        std::ofstream(path, std::ios::binary) << bad;
        std::string header;
        if (FILE* p = ::popen(("readelf -h '" + path.string() + "' 2>/dev/null").c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, p)) header += line;
            ::pclose(p);
        }
        EXPECT_NE(header.find(c.readelf), std::string::npos) << header;
        const bool same = c.bytes.empty();
        EXPECT_EQ(winapi::ElfExportsSymbol(path.string(), "INITEXPERT0016"), same);
        EXPECT_EQ(
            winapi::ElfImageExportsSymbol(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), "INITEXPERT0016"),
            same);
    }
}
