// The readers on files no one here made: sparse files declaring huge
// sections, data entries and string tables (memory measured in a forked
// child), PE types named by strings, looped directories, and resource
// files whose entries have string types.
#include "ExplorerFixtures.h"

#include "Exe32img.h"
#include "ResInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lanterix;
using namespace fixtures;

namespace {

struct ChildRun {
    std::string report;
    long growthKiB = -1;  // peak resident memory above the child's start
};

// Runs Body in a forked child, which reports its text and how far its peak
// resident memory rose. Past 1 GiB more address space the child's
// allocations fail, so a regression reports "Memory allocation" instead of
// taking the machine's memory.
ChildRun RunInChild(const std::function<std::string()>& Body) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        long pages = 0, resident = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) pages = resident = 0;
            std::fclose(f);
        }
        const long page = sysconf(_SC_PAGESIZE);
        rlimit lim{};
        lim.rlim_cur = lim.rlim_max = rlim_t(pages) * rlim_t(page) + (rlim_t(1) << 30);
        setrlimit(RLIMIT_AS, &lim);
        std::string report;
        try {
            report = Body();
        } catch (const std::exception& e) {
            report = std::string("exception: ") + e.what();
        }
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        const std::string msg = std::to_string(ru.ru_maxrss - resident * page / 1024) + "\n" + report;
        const ssize_t w = write(fds[1], msg.data(), msg.size());
        _exit(w == ssize_t(msg.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string msg;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) msg.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ChildRun out;
    const size_t nl = msg.find('\n');
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || nl == std::string::npos) return out;
    out.growthKiB = std::stol(msg.substr(0, nl));
    out.report = msg.substr(nl + 1);
    return out;
}

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
        return "no error";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Writes the bytes and stretches the file, without writing, to Size bytes.
std::string WriteSparse(const std::string& path, const std::vector<uint8_t>& bytes, uint64_t Size) {
    WriteFile(path, bytes);
    EXPECT_EQ(truncate(path.c_str(), off_t(Size)), 0);
    return path;
}

size_t SectionHeader(const std::vector<uint8_t>& bytes, const std::string& name) {
    const auto it = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    EXPECT_NE(it, bytes.end());
    return size_t(it - bytes.begin());
}

std::vector<std::string> Listing(const TExeImage& img) {
    std::vector<std::string> out;
    const TResourceList* list = img.ResourceList();
    for (int i = 0; i < list->Count(); ++i) {
        const TResourceItem* first = list->Items(i);
        out.push_back(list->TypeList[size_t(i)].Name + "/" + first->Name);
        for (const auto& c : first->Children) out.push_back(list->TypeList[size_t(i)].Name + "/" + c.Item->Name);
    }
    return out;
}

constexpr uint32_t k3GiB = 0xC0000000u;
constexpr uint32_t k2_5GiB = 0xA0000000u;
constexpr long kMemoryLimitKiB = 48 * 1024;

}  // namespace

// Opening and listing costs memory for the directory, not for what the
// file declares; a resource above the cap gives "Read file" when it is
// shown or saved, and a string block reads only what its strings can fill.
TEST(HostileFiles, HugeDeclaredSizesCostNoMemory) {
    const std::string dir = NewDir("huge");
    const std::string dll = BuildPe(dir, "1 RCDATA { \"abcd\" }\n2 RCDATA { \"efgh\" }\n");
    auto pe = ReadFile(dll);
    const size_t header = SectionHeader(pe, ".rsrc");
    const uint32_t root = GetU32(pe.data() + header + 20);
    Bytes section{pe};
    section.put32(header + 16, k3GiB);  // SizeOfRawData
    uint64_t dataEntry;
    {
        TExe32Image raw(dll);
        dataEntry = raw.Resources()->Items(0)->List()->Items(1)->DataEntry();
    }
    Bytes data{section.b};
    data.put32(root + dataEntry + 4, k2_5GiB);
    const std::string sectionFile = WriteSparse(dir + "/section.dll", section.b, root + uint64_t(k3GiB));
    const std::string dataFile = WriteSparse(dir + "/data.dll", data.b, root + uint64_t(k3GiB));

    // String blocks: "one" and "two", then nothing but the declared size.
    Bytes block;
    block.u16(3).u16('o').u16('n').u16('e').u16(3).u16('t').u16('w').u16('o');
    Bytes res{Cat({Res32Empty(), Res32Entry(10, 1, Data("rc")), Res32Entry(6, 1, block.b)})};
    const size_t strings = Res32Empty().size() + Res32Entry(10, 1, Data("rc")).size();
    Bytes hugeTable{res.b};
    hugeTable.put32(strings, k2_5GiB);
    Bytes bigTable{res.b};
    bigTable.put32(strings, 200u << 20);
    const std::string hugeRes = WriteSparse(dir + "/huge.res", hugeTable.b, strings + 32 + uint64_t(k2_5GiB));
    const std::string bigRes = WriteSparse(dir + "/big.res", bigTable.b, strings + 32 + (200u << 20));

    const std::string out = dir + "/saved.bin";
    auto readAndSave = [&](const TResourceItem* item) {
        std::string r = std::to_string(item->Size);
        r += "; " + ErrorOf([&] { item->ReadData(); });
        r += "; " + ErrorOf([&] { item->ReadStringBlock(); });
        r += "; " + ErrorOf([&] { item->SaveToFile(out); });
        return r + (std::filesystem::exists(out) ? "; file written" : "; no file");
    };
    const struct {
        const char* what;
        std::function<std::string()> body;
        std::string report;
    } cases[] = {
        {"PE section of 3 GiB",
         [&] {
             TExeImage img(sectionFile);
             std::string r;
             for (const std::string& l : Listing(img)) r += l + " ";
             const auto bytes = img.ResourceList()->Items(0)->Children.at(0).Item->ReadData();
             return r + std::string(bytes.begin(), bytes.end());
         },
         "RCDATA/1 RCDATA/2 efgh"},
        {"PE data entry of 2.5 GiB",
         [&] {
             TExeImage img(dataFile);
             return readAndSave(img.ResourceList()->Items(0)->Children.at(0).Item);
         },
         "2684354560; Read file; Read file; Read file; no file"},
        {"string table of 2.5 GiB",
         [&] {
             TExeImage img(hugeRes);
             return readAndSave(img.ResourceList()->Items(1));
         },
         "2684354560; Read file; Read file; Read file; no file"},
        {"string table of 200 MiB",
         [&] {
             TExeImage img(bigRes);
             const TResourceItem* item = img.ResourceList()->Items(1);
             const TStringBlock b = item->ReadStringBlock();
             return img.ResourceList()->TypeList[1].Name + " " + std::to_string(item->Size) + " " + b.Strings[0] + " " +
                    b.Strings[1] + " " + b.Strings[2] + "|";
         },
         "STRINGS 209715200 one two |"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildRun run = RunInChild(c.body);
        EXPECT_EQ(run.report, c.report);
        EXPECT_GE(run.growthKiB, 0);
        EXPECT_LT(run.growthKiB, kMemoryLimitKiB);
    }
    std::filesystem::remove_all(dir);
}

// A type named by a string has no type number: whatever the low byte of
// its name's offset, its resources are "any other type" and save unchanged.
TEST(HostileFiles, NamedPeTypesAreAnyOtherType) {
    const std::string dir = NewDir("named");
    const NamedTypesPe pe = BuildNamedTypesPe(dir);
    {
        TExe32Image raw(pe.path);
        TResource32List* root = raw.Resources();
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(pe.names[size_t(i)]);
            TResource32Item* type = root->Items(i);
            EXPECT_EQ(type->Name(), pe.names[size_t(i)]);
            EXPECT_EQ(type->Id() & 0xFF, pe.lowBytes[size_t(i)]);  // what the old rule took
            EXPECT_EQ(type->List()->ResType(), 0);
        }
    }
    TExeImage img(pe.path);
    const auto wres = WrestoolList(pe.path);
    int named = 0;
    for (const WresEntry& w : wres) {
        std::string type = w.type == "STRING" ? "STRINGS" : w.type;
        const TResourceItem* item = nullptr;
        for (const auto& t : img.ResourceList()->TypeList)
            if (t.Name == type) item = t.Item;
        if (std::isdigit(uint8_t(w.type[0]))) continue;
        ++named;
        SCOPED_TRACE(type);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->ResType, 0);
        const auto raw = WrestoolRaw(pe.path, w);
        ASSERT_FALSE(raw.empty());
        EXPECT_EQ(item->ReadData(), raw);
        const std::string saved = dir + "/" + type + ".bin";
        item->SaveToFile(saved);
        EXPECT_EQ(ReadFile(saved), raw);
        QImage picture;
        try {
            item->AssignTo(picture);
            ADD_FAILURE() << "a named type made a picture";
        } catch (const EExeImage& e) {
            EXPECT_STREQ(e.what(), "Resource type is not compatible with TPicture");
        }
    }
    EXPECT_EQ(named, 4);
}

// A resource's directory that leads back up the tree (to the root or to
// its own type's directory) names no data: it is left out, and the rest of
// the type is listed with the offsets wrestool gives.
TEST(HostileFiles, LoopedResourceEntriesAreLeftOut) {
    const std::string dir = NewDir("loop");
    const std::string dll = BuildPe(dir, "1 RCDATA { \"a\" }\n2 RCDATA { \"b\" }\n3 RCDATA { \"c\" }\n");
    auto bytes = ReadFile(dll);
    const uint32_t root = GetU32(bytes.data() + SectionHeader(bytes, ".rsrc") + 20);
    const uint32_t typeDir = GetU32(bytes.data() + root + 16 + 4) & 0x7FFFFFFF;
    Bytes b{bytes};
    b.put32(root + typeDir + 16 + 8 * 1 + 4, 0x80000000u);            // "2" leads to the root
    b.put32(root + typeDir + 16 + 8 * 2 + 4, 0x80000000u | typeDir);  // "3" to its own type
    WriteFile(dir + "/loop.dll", b.b);
    TExeImage img(dir + "/loop.dll");
    EXPECT_EQ(Listing(img), std::vector<std::string>{"RCDATA/1"});
    const WresEntry first = WrestoolList(dll).at(0);
    const TResourceItem* item = img.ResourceList()->Items(0);
    EXPECT_EQ(item->Offset + img.RsrcDelta(), first.offset);
    EXPECT_EQ(item->ReadData(), Data("a"));
}

// Entries whose type is a string are left out whole; every later entry is
// read. The 32-bit files come from two independent compilers.
TEST(HostileFiles, StringTypedResEntriesAreSkipped) {
    const std::string rc = "1 MYTYPE { \"custom one\" }\n"
                           "1 RCDATA { \"first\" }\n"
                           "NAMED OTHERTYPE { \"other\" }\n"
                           "2 RCDATA { \"second\" }\n"
                           "7 A { \"odd length type\" }\n"
                           "3 RCDATA { \"third\" }\n"
                           "STRINGTABLE { 1 \"one\" }\n";
    const std::string dir = NewDir("strtype");
    WriteText(dir + "/w.rc", rc);
    const std::string llvm = BuildRes(dir, rc);
    const std::string gnu = dir + "/windres.res";
    ASSERT_EQ(RunTool({"x86_64-w64-mingw32-windres", "--preprocessor=cpp", "-J", "rc", "-O", "res", "-i", dir + "/w.rc",
                       "-o", gnu})
                  .rc,
              0);
    for (const std::string& file : {llvm, gnu}) {
        SCOPED_TRACE(file);
        size_t stringTyped = 0;
        for (const ResEntryInfo& e : ReadobjRes(file)) stringTyped += !std::isdigit(uint8_t(e.type[0]));
        EXPECT_EQ(stringTyped, 3u);  // the fixture holds what it should
        TExeImage img(file);
        EXPECT_EQ(Listing(img),
                  (std::vector<std::string>{"RCDATA/0001", "RCDATA/0002", "RCDATA/0003", "STRINGS/0001"}));
        const TResourceItem* rcdata = img.ResourceList()->Items(0);
        EXPECT_EQ(rcdata->ReadData(), Data("first"));
        EXPECT_EQ(rcdata->Children.at(1).Item->ReadData(), Data("third"));
        EXPECT_EQ(img.ResourceList()->Items(1)->ReadStringBlock().Strings[1], "one");
    }

    // No tool writes the 16-bit form: these bytes are laid out by hand. A
    // string type ends at its NUL, and its name is an ordinal or a string.
    auto typed16 = [](const std::string& type, const std::vector<uint8_t>& name, const std::string& data) {
        Bytes b;
        b.str(type).u8(0).raw(name).u16(0x30).u32(uint32_t(data.size())).str(data);
        return b.b;
    };
    Bytes block16;
    block16.u8(0).u8(3).str("one");
    const auto res16 = Cat({Res16Entry(10, 1, Data("first")), typed16("MYTYPE", {0xFF, 1, 0}, "custom one"),
                            Res16Entry(10, 2, Data("second")), typed16("OTHERTYPE", Data(std::string("NAMED", 6)), "x"),
                            Res16Entry(6, 1, block16.b), Res16Entry(10, 3, Data("third"))});
    WriteFile(dir + "/file.r16", res16);
    TExeImage img(dir + "/file.r16");
    EXPECT_EQ(Listing(img), (std::vector<std::string>{"RCDATA/0001", "RCDATA/0002", "RCDATA/0003", "STRINGS/0001"}));
    EXPECT_EQ(img.ResourceList()->Items(0)->Children.at(1).Item->ReadData(), Data("third"));
    EXPECT_EQ(img.ResourceList()->Items(1)->ReadStringBlock().Strings[1], "one");
}
