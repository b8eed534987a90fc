// Fixtures of the explorer tests: running the independent tools (llvm-rc,
// llvm-cvtres, ld, wrestool, icotool, llvm-readobj) without a shell,
// building PE files from resource scripts, and writing the NE files and
// binary resource files that the tools cannot make.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace fixtures {

struct ToolResult {
    int rc = -1;
    std::string out;
};

// Runs argv[0] (looked up in PATH) with its arguments; stdout is captured,
// stderr goes to the test's log.
ToolResult RunTool(const std::vector<std::string>& argv);
bool HaveTool(const std::string& name);

// A fresh folder under the test's private work folder.
std::string NewDir(const std::string& name);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::string& path, const std::string& text);
std::vector<uint8_t> ReadFile(const std::string& path);

// Compiles a resource script (in `dir`, so that it finds its files) into
// a .res file; returns its path.
std::string BuildRes(const std::string& dir, const std::string& rc);
// ... and links it into a DLL (32-bit or 64-bit).
std::string BuildPe(const std::string& dir, const std::string& rc, bool x64 = false);

// A PE linked from a script with four custom named types, whose type
// entries are then pointed at copies of their names placed so that the low
// byte of each name's offset is 1, 2, 3 and 6 (cursor, bitmap, icon and
// string block by that byte). Each type holds resource 1.
struct NamedTypesPe {
    std::string path;
    std::vector<std::string> names;  // as written: "TYPEA", "TYPEB", "BITMAP", "STRING"
    std::vector<uint8_t> lowBytes;   // 1, 2, 3, 6
};
NamedTypesPe BuildNamedTypesPe(const std::string& dir);

// One line of `wrestool -l`.
struct WresEntry {
    std::string type;  // number, or the name without quotes
    std::string name;
    std::string language;  // empty in NE files
    uint64_t offset = 0;
    uint64_t size = 0;
};
std::vector<WresEntry> WrestoolList(const std::string& file);
std::vector<uint8_t> WrestoolRaw(const std::string& file, const WresEntry& entry);

// One resource of `llvm-readobj` on a .res file.
struct ResEntryInfo {
    std::string type;  // "3" or the type's name
    std::string name;
    uint32_t size = 0;
};
std::vector<ResEntryInfo> ReadobjRes(const std::string& resFile);

// The bytes of a text, and several byte runs joined.
std::vector<uint8_t> Data(const std::string& s);
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts);

// Little-endian byte writer.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Bytes& str(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    Bytes& pad(size_t to) {
        while (b.size() % to) b.push_back(0);
        return *this;
    }
    Bytes& fill(size_t n, uint8_t v = 0) {
        b.insert(b.end(), n, v);
        return *this;
    }
    void put16(size_t at, uint16_t v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    }
    void put32(size_t at, uint32_t v) {
        put16(at, uint16_t(v));
        put16(at + 2, uint16_t(v >> 16));
    }
};

// A small 16-bit NE file: types of numbered or named resources, with the
// data placed at offsets aligned to 2^shift.
struct NeResource {
    uint16_t id = 0;   // with bit 15 for a number
    std::string name;  // used when bit 15 is clear
    std::vector<uint8_t> data;
};
struct NeType {
    uint16_t typeId = 0;  // with bit 15 for a number
    std::string name;
    std::vector<NeResource> resources;
};
struct NeOptions {
    uint16_t alignShift = 4;
    uint8_t exeType = 2;
    bool noResourceTable = false;
    uint16_t entryTableSize = 4;
};
std::vector<uint8_t> BuildNe(const std::vector<NeType>& types, const NeOptions& opt = {});

// Binary resource file entries as the resource editor writes them.
std::vector<uint8_t> Res32Empty();
std::vector<uint8_t> Res32Entry(uint16_t type, uint16_t id, const std::vector<uint8_t>& data,
                                bool sizeCountsPadding = false);
std::vector<uint8_t> Res32NamedEntry(uint16_t type, const std::string& name, const std::vector<uint8_t>& data);
std::vector<uint8_t> Res16Entry(uint16_t type, uint16_t id, const std::vector<uint8_t>& data);
std::vector<uint8_t> Res16NamedEntry(uint16_t type, const std::string& name, const std::vector<uint8_t>& data);

}  // namespace fixtures
