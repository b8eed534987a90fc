// The memory status: how much of the physical memory is in use, as the
// about boxes show it.
#pragma once

#include <cstdint>

namespace winapi {

struct MEMORYSTATUS {
    uint32_t dwMemoryLoad = 0;  // percent of physical memory in use, 0..100
    uint64_t dwTotalPhys = 0;
    uint64_t dwAvailPhys = 0;
};

// Read from /proc/meminfo (MemTotal, MemAvailable); zeros when unreadable.
MEMORYSTATUS GlobalMemoryStatus();

}  // namespace winapi
