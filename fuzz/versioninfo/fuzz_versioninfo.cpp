// Feeds arbitrary bytes to the version queries, and, written as a file, to
// the resource service behind the size call (the ELF reader, and the shared
// walker for PE, NE and .RES).
#include "winapi/ModuleResources.h"
#include "winapi/VersionInfo.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace winapi;
    uint32_t n = static_cast<uint32_t>(size);
    const void* p;
    uint32_t len;
    for (const char* path : {"\\", "\\StringFileInfo\\040904E4\\CompanyName", "\\VarFileInfo\\Translation",
                             "\\StringFileInfo", "\\a\\b\\c\\d"}) {
        VerQueryValue(data, n, path, &p, &len);
        VerQueryString(data, n, path);
    }
    // One scratch file per process, removed when the fuzzer exits.
    static const struct Scratch {
        std::string path = "/tmp/fuzz_versioninfo." + std::to_string(getpid());
        ~Scratch() { unlink(path.c_str()); }
    } scratch;
    const std::string& file = scratch.path;
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        uint32_t vsize = GetFileVersionInfoSize(file);
        if (vsize) {
            std::string buf(vsize, '\0');
            if (GetFileVersionInfo(file, vsize, buf.data())) VerQueryFixed(buf.data(), vsize);
        }
        LoadStr(file, 1);
        LoadMessage(file, 1);
    }
    return 0;
}
