// Tool runner and fixture builders of the explorer tests.
#include "ExplorerFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; RunTool passes it on so that the tool inherits the
// test's environment.
extern char** environ;

namespace fixtures {

// Runs a program without a shell and collects its standard output through a pipe, while standard
// error still goes to the test's own. Arguments need no quoting. If the pipe or the spawn fails,
// the result keeps its initial values.
ToolResult RunTool(const std::vector<std::string>& argv) {
    ToolResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The write end is first copied to descriptor 1 and then both pipe descriptors are closed, so
    // the child holds the pipe only as its standard output.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    std::vector<char*> args;
    // The spawn call wants non-const pointers. They point into argv, which outlives the call, and
    // the list must end with a null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    // The error comes back as the return value, not through errno.
    const int e = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its copy of the write end, or the read loop would never see end of
    // file.
    close(fds[1]);
    if (e != 0) {
        close(fds[0]);
        return r;
    }
    char buf[65536];
    ssize_t n;
    // The output is drained before waiting, because a child that fills the pipe would block and
    // never exit. A read interrupted by a signal is repeated.
    while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) r.out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool ended by a signal has no exit code and is reported as -1.
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool HaveTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin");
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// Process id and counter keep folders apart between parallel test processes and between calls, as
// in editor-4711-0. A folder left by an earlier process with the same id is removed first.
std::string NewDir(const std::string& name) {
    static std::atomic<int> counter{0};
    const char* base = std::getenv("QV_TEST_WORK_DIR");
    std::string dir = std::string(base ? base : "/tmp") + "/" + name + "-" + std::to_string(getpid()) + "-" +
                      std::to_string(counter++);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // The stream buffer iterator takes the bytes unchanged, white space included, and {} is the
    // end iterator. A file that cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::string BuildRes(const std::string& dir, const std::string& rc) {
    WriteText(dir + "/fixture.rc", rc);
    const std::string res = dir + "/fixture.res";
    // The tool's options begin with a slash, so "--" keeps the absolute path of the script from
    // being read as one. The /I folder lets a script name files that lie beside it.
    const ToolResult r = RunTool({"llvm-rc-14", "/I", dir, "/fo", res, "--", dir + "/fixture.rc"});
    EXPECT_EQ(r.rc, 0) << "llvm-rc failed on\n" << rc;
    return res;
}

// Goes from script to .res, then to an object file, then to a DLL. The entry address 0 gives the
// DLL no start code, as it only carries resources. Failures are recorded but do not stop the later
// steps.
std::string BuildPe(const std::string& dir, const std::string& rc, bool x64) {
    const std::string res = BuildRes(dir, rc);
    const std::string obj = dir + "/fixture.obj", dll = dir + "/fixture.dll";
    EXPECT_EQ(RunTool({"llvm-cvtres-14", x64 ? "/machine:x64" : "/machine:x86", "/out:" + obj, res}).rc, 0);
    EXPECT_EQ(RunTool({"ld", "-m", x64 ? "i386pep" : "i386pe", "--dll", "--entry=0", "-o", dll, obj}).rc, 0);
    return dll;
}

// Builds a DLL with four named types and then patches its resource directory, so that the type
// names lie at offsets with chosen low bytes. The padding resource reserves room for the new name
// strings inside the section.
NamedTypesPe BuildNamedTypesPe(const std::string& dir) {
    NamedTypesPe out{"", {"TYPEA", "TYPEB", "BITMAP", "STRING"}, {1, 2, 3, 6}};
    const std::string pad(1600, 'P');
    const std::string dll = BuildPe(dir, "1 TYPEA { \"alpha data\" }\n1 TYPEB { \"beta data\" }\n"
                                         "1 TYPEC { \"gamma data\" }\n1 TYPED { \"delta data\" }\n"
                                         "9 RCDATA { \"" +
                                             pad + "\" }\n");
    auto bytes = ReadFile(dll);
    const std::string section = ".rsrc";
    const auto header = std::search(bytes.begin(), bytes.end(), section.begin(), section.end());
    EXPECT_NE(header, bytes.end());
    const size_t at = size_t(header - bytes.begin());
    // A section header holds the file offset of its data at byte 20, little-endian. Directory
    // offsets count from there.
    const uint32_t root = uint32_t(bytes[at + 20] | bytes[at + 21] << 8 | bytes[at + 22] << 16 | bytes[at + 23] << 24);
    const size_t padAt = size_t(std::search(bytes.begin(), bytes.end(), pad.begin(), pad.end()) - bytes.begin());
    EXPECT_LT(padAt, bytes.size());
    EXPECT_EQ(bytes[root + 12], 4);  // the four named types come first, in name order
    Bytes b;
    b.b = std::move(bytes);
    for (size_t i = 0; i < 4; ++i) {
        // Rounds down to 256, steps one block on and adds the wanted low byte. With the padding at
        // 0x2A4 from the root and i = 1, 0x3A4 becomes 0x300 + 0x100 + 2 = 0x402. The last name
        // ends at most 1044 bytes into the padding, within its 1600.
        const uint32_t offset = uint32_t(((padAt - root + 256 * i) & ~size_t(255)) + 256 + out.lowBytes[i]);
        // A directory name is a 16-bit length followed by UTF-16 units, without a terminator.
        b.put16(root + offset, uint16_t(out.names[i].size()));
        for (size_t k = 0; k < out.names[i].size(); ++k) b.put16(root + offset + 2 + 2 * k, uint8_t(out.names[i][k]));
        // Entries are 8 bytes each and follow the 16-byte directory header. The high bit marks the
        // field as a name offset instead of an id. The second half of the entry stays, so each
        // type keeps its data.
        b.put32(root + 16 + 8 * i, 0x80000000u | offset);
    }
    out.path = dir + "/named.dll";
    WriteFile(out.path, b.b);
    return out;
}

std::vector<WresEntry> WrestoolList(const std::string& file) {
    std::vector<WresEntry> out;
    const ToolResult r = RunTool({"wrestool", "-l", file});
    // Type and name each have two groups, one for quoted text and one for a bare word, of which
    // one matches. The language is optional and stays empty when absent; the offset is hexadecimal
    // and the size decimal.
    static const std::regex line(
        R"(--type=(?:'([^']*)'|(\S+)) --name=(?:'([^']*)'|(\S+)) (?:--language=(\d+) )?\[.*offset=0x([0-9a-f]+) size=(\d+)\])");
    std::stringstream ss(r.out);
    std::string l;
    while (std::getline(ss, l)) {
        std::smatch m;
        if (std::regex_search(l, m, line))
            out.push_back({m[1].matched ? m[1] : m[2], m[3].matched ? m[3] : m[4], m[5], std::stoull(m[6], nullptr, 16),
                           std::stoull(m[7])});
    }
    return out;
}

std::vector<uint8_t> WrestoolRaw(const std::string& file, const WresEntry& e) {
    // A leading "+" makes a string identifier of a name such as "BITMAP".
    auto id = [](const std::string& v) { return !v.empty() && std::isdigit(uint8_t(v[0])) ? v : "+" + v; };
    std::vector<std::string> args{"wrestool", "-x", "--raw", "--type=" + id(e.type), "--name=" + id(e.name)};
    // An entry listed without a language is extracted without that option.
    if (!e.language.empty()) args.push_back("--language=" + e.language);
    args.push_back(file);
    const ToolResult r = RunTool(args);
    return std::vector<uint8_t>(r.out.begin(), r.out.end());
}

std::vector<ResEntryInfo> ReadobjRes(const std::string& resFile) {
    std::vector<ResEntryInfo> out;
    const ToolResult r = RunTool({"llvm-readobj-14", resFile});
    std::stringstream ss(r.out);
    std::string l;
    // The lazy middle group leaves a trailing "(ID 16)" to the optional group, so a known type is
    // stored as "16" and a type without an id as its printed text.
    static const std::regex type(R"(^Resource type \((int|string)\): (.*?)(?: \(ID (\d+)\))?$)");
    static const std::regex name(R"(^Resource name \((int|string)\): (.*)$)");
    static const std::regex size(R"(^Data size: (\d+)$)");
    while (std::getline(ss, l)) {
        std::smatch m;
        if (std::regex_match(l, m, type)) {
            // A type line opens a new entry, and the name and size lines after it fill the latest
            // one. Such lines before the first type are skipped.
            out.push_back({});
            out.back().type = m[3].matched ? std::string(m[3]) : std::string(m[2]);
        } else if (std::regex_match(l, m, name) && !out.empty()) {
            out.back().name = m[2];
        } else if (std::regex_match(l, m, size) && !out.empty()) {
            out.back().size = uint32_t(std::stoul(m[1]));
        }
    }
    return out;
}

std::vector<uint8_t> BuildNe(const std::vector<NeType>& types, const NeOptions& opt) {
    Bytes f;
    // The header reaches 0x18, where 0x40 is stored, and then 0x3C, whose 32-bit field points to
    // the NE header at 0x40.
    f.str("MZ").fill(0x16).u16(0x40).fill(0x3C - 0x1A).u32(0x40);
    const size_t ne = f.b.size();
    // The NE header starts as zeros and is patched through put16, since its table offsets, counted
    // from ne, are known only later.
    f.fill(64);
    f.put16(ne, 0x454E);
    f.put16(ne + 4, 64);
    f.put16(ne + 6, opt.entryTableSize);
    f.fill(opt.entryTableSize);
    const size_t rsrc = f.b.size();
    f.put16(ne + 0x24, uint16_t(rsrc - ne));
    f.b[ne + 0x36] = opt.exeType;
    if (opt.noResourceTable) {
        // Equal offsets for the resource table and the resident names that follow it mean that
        // there are no resources.
        f.put16(ne + 0x26, uint16_t(rsrc - ne));
        f.u8(0);
        return f.b;
    }
    // Table: shift, type records with their name records, terminator, names.
    size_t tableSize = 2 + 2;
    // The 4 bytes are the shift and the terminator; a type takes 8 and a resource 12, so one type
    // with two resources needs 36. The total must be known first, because name offsets count from
    // the table's start.
    for (const NeType& t : types) tableSize += 8 + 12 * t.resources.size();
    size_t namesAt = tableSize;
    Bytes names;
    auto addName = [&](const std::string& s) {
        const size_t at = namesAt + names.b.size();
        names.u8(uint8_t(s.size())).str(s);
        return uint16_t(at);
    };
    std::vector<uint16_t> typeIds;
    std::vector<std::vector<uint16_t>> resIds;
    for (const NeType& t : types) {
        // The high bit marks a numeric id, stored as given; otherwise the field holds the offset
        // of a length-prefixed name.
        typeIds.push_back((t.typeId & 0x8000) ? t.typeId : addName(t.name));
        resIds.emplace_back();
        for (const NeResource& r : t.resources) resIds.back().push_back((r.id & 0x8000) ? r.id : addName(r.name));
    }
    names.u8(0);
    const size_t tableEnd = rsrc + tableSize + names.b.size();
    f.put16(ne + 0x26, uint16_t(tableEnd - ne));
    const size_t unit = size_t(1) << opt.alignShift;
    // Data starts at a multiple of the unit, because the table stores positions in units. With a
    // shift of 4, 0x9A is rounded up to 0xA0.
    size_t dataAt = (tableEnd + unit - 1) / unit * unit;
    f.u16(opt.alignShift);
    std::vector<std::pair<size_t, const std::vector<uint8_t>*>> blobs;
    for (size_t i = 0; i < types.size(); ++i) {
        f.u16(typeIds[i]).u16(uint16_t(types[i].resources.size())).u32(0);
        for (size_t k = 0; k < types[i].resources.size(); ++k) {
            const auto& d = types[i].resources[k].data;
            const size_t units = (d.size() + unit - 1) / unit;
            // The length is also in units, so 5 bytes with a shift of 4 read back as 16, the rest
            // being zeros.
            f.u16(uint16_t(dataAt / unit)).u16(uint16_t(units)).u16(0x1C30).u16(resIds[i][k]).u16(0).u16(0);
            blobs.push_back({dataAt, &d});
            dataAt += units * unit;
        }
    }
    f.u16(0);
    f.raw(names.b);
    for (const auto& [at, d] : blobs) {
        // Growing to the blob's position fills the gap with zeros. The blobs are in rising order,
        // so this cuts nothing off.
        f.b.resize(at, 0);
        f.raw(*d);
    }
    f.b.resize(dataAt, 0);
    return f.b;
}

std::vector<uint8_t> Data(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A 32-bit .res file opens with this empty 32-byte entry, which tells it from a 16-bit one.
std::vector<uint8_t> Res32Empty() { return Bytes().u32(0).u32(32).u16(0xFFFF).u16(0).u16(0xFFFF).u16(0).fill(16).b; }

// The data is padded to 4 bytes in either case; countPad decides whether the size field includes
// that. For 5 bytes it says 8 or 5.
std::vector<uint8_t> Res32Entry(uint16_t type, uint16_t id, const std::vector<uint8_t>& data, bool countPad) {
    const uint32_t padded = uint32_t((data.size() + 3) / 4 * 4);
    Bytes b;
    b.u32(countPad ? padded : uint32_t(data.size())).u32(32).u16(0xFFFF).u16(type).u16(0xFFFF).u16(id);
    b.u32(0).u16(0x1030).u16(0).u32(0).u32(0).raw(data).pad(4);
    return b.b;
}

std::vector<uint8_t> Res32NamedEntry(uint16_t type, const std::string& name, const std::vector<uint8_t>& data) {
    const uint32_t l = uint32_t(name.size());
    Bytes b;
    // The header is 2 * l + 30 bytes, and an even length needs 2 more to reach a multiple of 4: 36
    // for three characters, 40 for four.
    b.u32(uint32_t(data.size())).u32(l % 2 ? 2 * l + 30 : 2 * l + 32).u16(0xFFFF).u16(type);
    for (char c : name) b.u16(uint8_t(c));
    b.u16(0).pad(4);
    b.u32(0).u16(0x1030).u16(0).u32(0).u32(0).raw(data).pad(4);
    return b.b;
}

std::vector<uint8_t> Res16Entry(uint16_t type, uint16_t id, const std::vector<uint8_t>& data) {
    // The 16-bit format marks a numeric id with the byte 0xFF and has neither a header size nor
    // padding.
    return Bytes().u8(0xFF).u16(type).u8(0xFF).u16(id).u16(0x1030).u32(uint32_t(data.size())).raw(data).b;
}

std::vector<uint8_t> Res16NamedEntry(uint16_t type, const std::string& name, const std::vector<uint8_t>& data) {
    // The name is stored as single bytes up to a zero, so it must not begin with 0xFF, which would
    // mark a number.
    return Bytes().u8(0xFF).u16(type).str(name).u8(0).u16(0x1030).u32(uint32_t(data.size())).raw(data).b;
}

}  // namespace fixtures
