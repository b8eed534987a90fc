// The memory status from the kernel's /proc/meminfo.
#include "winapi/MemoryStatus.h"

#include <cstdio>
#include <cstring>

namespace winapi {

// Scans the kernel's text line by line for two kB values, converts them to bytes and derives the
// percentage in use; a file that cannot be opened leaves the struct's zeros.
MEMORYSTATUS GlobalMemoryStatus() {
    MEMORYSTATUS ms;
    FILE* f = std::fopen("/proc/meminfo", "re");
    if (!f) return ms;
    char line[256];
    unsigned long long v = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "MemTotal: %llu kB", &v) == 1)
            ms.dwTotalPhys = uint64_t(v) * 1024;
        else if (std::sscanf(line, "MemAvailable: %llu kB", &v) == 1)
            ms.dwAvailPhys = uint64_t(v) * 1024;
    }
    std::fclose(f);
    // The guard prevents a division by zero and an unsigned wrap; 8000 total with 2000 available
    // gives 100 - 25 = 75.
    if (ms.dwTotalPhys > 0 && ms.dwAvailPhys <= ms.dwTotalPhys)
        ms.dwMemoryLoad = uint32_t(100 - ms.dwAvailPhys * 100 / ms.dwTotalPhys);
    return ms;
}

}  // namespace winapi
