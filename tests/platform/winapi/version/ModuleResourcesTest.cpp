// The resource directory reader and the module-resource calls: string tables
// and message tables of .RES files, real 16-bit NE files, and our own
// library's embedded image found through a symbol's address.
#include "winapi/ModuleResources.h"

#include "support/VersionFixtures.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace winapi;
using namespace qvtest;

TEST(ModuleResources, OwnLibraryIsFoundThroughASymbol) {
    void* h = dlopen(QV_RESTEST_LIB, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(h) << dlerror();
    void* sym = dlsym(h, "qv_restest_anchor");
    ASSERT_TRUE(sym);
    std::string file = ModuleFileName(sym);
    EXPECT_EQ(file, QV_RESTEST_LIB);
    EXPECT_EQ(LoadStr(file, 1), "First string");
    EXPECT_EQ(LoadStr(file, 17), "Seventeen \x80uro");
    EXPECT_EQ(LoadStr(file, 2), "");
    EXPECT_EQ(LoadStr(file, 999), "");
    // Inside the library, its own file; here, the test program's.
    auto moduleFile = reinterpret_cast<void (*)(char*, int)>(dlsym(h, "qv_restest_module_file"));
    ASSERT_TRUE(moduleFile);
    char inside[4096];
    moduleFile(inside, sizeof inside);
    EXPECT_EQ(std::string(inside), QV_RESTEST_LIB);
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(ThisModuleFile(), std::string(self, size_t(n)));
    ResourceImage img = ResourceImage::Open(file);
    EXPECT_EQ(img.Kind(), ImageKind::Elf);
    EXPECT_TRUE(img.Find(RT_VERSION, 1));
    dlclose(h);
    // The test program itself has no image.
    EXPECT_THROW(ResourceImage::Open(ModuleFileName(reinterpret_cast<void*>(&ModuleFileName))), EBadImage);
}

TEST(ModuleResources, MessageTablesAndNamedResources) {
    // A message table of two blocks: 1..2 in ANSI, 0x10 in UTF-16.
    Bytes mt;
    Add32(mt, 2);
    Add32(mt, 1);
    Add32(mt, 2);
    Add32(mt, 28);
    Add32(mt, 0x10);
    Add32(mt, 0x10);
    Add32(mt, 28 + 12 + 12);
    auto ansi = [&](const std::string& s) {
        Add16(mt, uint16_t(4 + 8));
        Add16(mt, 0);
        Bytes t(s.begin(), s.end());
        t.resize(8, 0);
        mt.insert(mt.end(), t.begin(), t.end());
    };
    ansi("one");
    ansi("two\r\n");
    Add16(mt, 4 + 12);
    Add16(mt, 1);
    for (char c : std::string("wide\0\0", 6)) Add16(mt, uint8_t(c));
    std::string dir = WorkDir() + "/mc";
    RunTool({"mkdir", "-p", dir});
    WriteBytes(dir + "/msg.bin", mt);
    std::ofstream(dir + "/m.rc") << "1 11 \"" << dir << "/msg.bin\"\nHELPTEXT 256 { \"abc\" }\n";
    ASSERT_EQ(RunTool({"llvm-rc-14", "/no-preprocess", "/FO", dir + "/m.res", "--", dir + "/m.rc"}), 0);
    EXPECT_EQ(LoadMessage(dir + "/m.res", 1), "one");
    EXPECT_EQ(LoadMessage(dir + "/m.res", 2), "two\r\n");
    EXPECT_EQ(LoadMessage(dir + "/m.res", 0x10), "wide");
    EXPECT_FALSE(LoadMessage(dir + "/m.res", 3));
    ResourceImage img = ResourceImage::Open(dir + "/m.res");
    ASSERT_EQ(img.Entries().size(), 2u);
    EXPECT_EQ(img.Entries()[1].Name.Name, u"HELPTEXT");
    EXPECT_EQ(img.Entries()[1].Type.Id, 256);
}

TEST(ModuleResources, RealNeFilesListLikeWrestool) {
    const std::string font = "/usr/share/wine/fonts/coure.fon";
    if (access(font.c_str(), R_OK) != 0) GTEST_SKIP() << "fonts-wine not installed";
    std::string out;
    ASSERT_EQ(RunTool({"wrestool", "-l", font}, &out), 0);
    ResourceImage img = ResourceImage::Open(font);
    EXPECT_EQ(img.Kind(), ImageKind::NE);
    // wrestool prints one line per resource with its offset and size.
    size_t lines = std::count(out.begin(), out.end(), '\n');
    ASSERT_EQ(img.Entries().size(), lines);
    for (const auto& e : img.Entries()) {
        char want[64];
        snprintf(want, sizeof want, "offset=0x%llx size=%u]", (unsigned long long)e.Offset, e.Size);
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    }
}
