// Test fixtures: version resources (VS_VERSIONINFO, 32- and 16-bit), message
// tables, and the files that carry them (.RES in both forms, a minimal NE
// executable), built byte by byte so that a test can set any field,
// including invalid dates and broken lengths. PE fixtures come from the real resource tools instead.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

using Bytes = std::vector<uint8_t>;

struct VerSpec {
    uint32_t fileMS = 0x00010002, fileLS = 0x00030004;
    uint32_t prodMS = 0x00050006, prodLS = 0x00070008;
    uint32_t dateMS = 0, dateLS = 0;
    std::string table = "040904E4";
    uint16_t lang = 0x409, codePage = 1252;
    std::vector<std::pair<std::string, std::string>> strings = {{"CompanyName", "Zorv"}, {"ProductVersion", "5.6.7.8"}};
};

inline void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void Add16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Add32(Bytes& b, uint32_t v) {
    Add16(b, uint16_t(v));
    Add16(b, uint16_t(v >> 16));
}
inline void Pad4(Bytes& b) {
    while (b.size() % 4) b.push_back(0);
}
inline void AddWide(Bytes& b, const std::string& s) {
    for (unsigned char c : s) Add16(b, c);
    Add16(b, 0);
}
inline void AddNarrow(Bytes& b, const std::string& s) {
    for (char c : s) b.push_back(uint8_t(c));
    b.push_back(0);
}

inline void AddFixed(Bytes& b, const VerSpec& v) {
    for (uint32_t x : {0xFEEF04BDu, 0x00010000u, v.fileMS, v.fileLS, v.prodMS, v.prodLS, 0x3Fu, 0u, 0x40004u, 2u, 0u,
                       v.dateMS, v.dateLS})
        Add32(b, x);
}

// Both forms share one layout: 32-bit blocks are wLength, wValueLength,
// wType, UTF-16 key; 16-bit blocks are cbBlock, cbValue, 8-bit key. Each
// then pads to 4, holds its value, pads, and its children follow.
inline Bytes VersionBlocks(const VerSpec& v, bool wide) {
    Bytes b;
    auto text = [&](const std::string& s) { wide ? AddWide(b, s) : AddNarrow(b, s); };
    auto open = [&](uint16_t valueLength, uint16_t type, const std::string& key) {
        size_t at = b.size();
        Add16(b, 0);
        Add16(b, valueLength);
        if (wide) Add16(b, type);
        text(key);
        Pad4(b);
        return at;
    };
    auto close = [&](size_t at) { Put16(b, at, uint16_t(b.size() - at)); };
    size_t root = open(52, 0, "VS_VERSION_INFO");
    AddFixed(b, v);
    size_t sfi = open(0, 1, "StringFileInfo");
    size_t tab = open(0, 1, v.table);
    for (const auto& [k, val] : v.strings) {
        Pad4(b);
        size_t s = open(uint16_t(val.size() + 1), 1, k);
        text(val);
        close(s);
    }
    close(tab);
    close(sfi);
    Pad4(b);
    size_t vfi = open(0, 1, "VarFileInfo");
    size_t var = open(4, 0, "Translation");
    Add16(b, v.lang);
    Add16(b, v.codePage);
    close(var);
    close(vfi);
    close(root);
    return b;
}

inline Bytes Version32(const VerSpec& v) { return VersionBlocks(v, true); }
inline Bytes Version16(const VerSpec& v) { return VersionBlocks(v, false); }

// One message-table block of 1252 entries, ids first..first+n-1.
inline Bytes MessageTable(uint32_t first, const std::vector<std::string>& texts) {
    Bytes mt;
    Add32(mt, 1);
    Add32(mt, first);
    Add32(mt, first + uint32_t(texts.size()) - 1);
    Add32(mt, 16);
    for (const auto& s : texts) {
        Bytes t(s.begin(), s.end());
        t.push_back(0);
        while (t.size() % 4) t.push_back(0);
        Add16(mt, uint16_t(4 + t.size()));
        Add16(mt, 0);
        mt.insert(mt.end(), t.begin(), t.end());
    }
    return mt;
}

// A 32-bit .RES file: the empty lead entry, then one entry.
inline Bytes Res32File(uint16_t type, uint16_t name, const Bytes& data, uint16_t lang = 0x409) {
    Bytes b;
    for (uint32_t x : {0u, 32u, 0xFFFFu, 0xFFFFu, 0u, 0u, 0u, 0u}) Add32(b, x);
    Add32(b, uint32_t(data.size()));
    Add32(b, 32);
    Add16(b, 0xFFFF);
    Add16(b, type);
    Add16(b, 0xFFFF);
    Add16(b, name);
    Add32(b, 0);
    Add16(b, 0x30);
    Add16(b, lang);
    Add32(b, 0);
    Add32(b, 0);
    b.insert(b.end(), data.begin(), data.end());
    Pad4(b);
    return b;
}

// A 16-bit .RES file with one entry.
inline Bytes Res16File(uint16_t type, uint16_t name, const Bytes& data) {
    Bytes b;
    b.push_back(0xFF);
    Add16(b, type);
    b.push_back(0xFF);
    Add16(b, name);
    Add16(b, 0x30);
    Add32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A minimal NE executable whose resource table holds one entry.
inline Bytes NeFile(uint16_t type, uint16_t name, const Bytes& data) {
    const size_t ne = 0x40, table = ne + 0x40, shift = 4;
    Bytes b(table, 0);
    b[0] = 'M';
    b[1] = 'Z';
    b[0x3C] = uint8_t(ne);
    b[ne] = 'N';
    b[ne + 1] = 'E';
    Put16(b, ne + 0x24, uint16_t(table - ne));
    Add16(b, shift);
    Add16(b, uint16_t(0x8000 | type));
    Add16(b, 1);
    Add32(b, 0);
    size_t nameInfo = b.size();
    for (int i = 0; i < 6; ++i) Add16(b, 0);
    Add16(b, 0);  // end of types
    size_t resnames = b.size();
    Put16(b, ne + 0x26, uint16_t(resnames - ne));
    b.push_back(0);
    while (b.size() % (1u << shift)) b.push_back(0);
    size_t at = b.size();
    b.insert(b.end(), data.begin(), data.end());
    while (b.size() % (1u << shift)) b.push_back(0);
    Put16(b, nameInfo, uint16_t(at >> shift));
    Put16(b, nameInfo + 2, uint16_t((b.size() - at) >> shift));
    Put16(b, nameInfo + 4, 0x30);
    Put16(b, nameInfo + 6, uint16_t(0x8000 | name));
    return b;
}

inline void WriteBytes(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline std::string WorkDir() {
    const char* w = std::getenv("QV_TEST_WORK_DIR");
    return w ? w : "/tmp";
}

// Runs a program from an argument list (no shell) and returns its exit
// status; its standard output goes to `out` when given.
inline int RunTool(const std::vector<std::string>& args, std::string* out = nullptr) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        close(pipefd[1]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipefd[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qvtest
