// The memory status against procps' free, which reads the same kernel
// figures independently.
#include "winapi/MemoryStatus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

TEST(MemoryStatus, AgreesWithFree) {
    FILE* p = popen("LC_ALL=C free -b", "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    std::istringstream in(out.substr(out.find("Mem:")));
    std::string label;
    unsigned long long total = 0, used = 0, freeMem = 0, shared = 0, cache = 0, available = 0;
    in >> label >> total >> used >> freeMem >> shared >> cache >> available;
    ASSERT_GT(total, 0u) << out;

    const winapi::MEMORYSTATUS ms = winapi::GlobalMemoryStatus();
    EXPECT_EQ(ms.dwTotalPhys, total);
    EXPECT_LE(ms.dwMemoryLoad, 100u);
    const int expected = int(100 - available * 100 / total);
    EXPECT_NEAR(int(ms.dwMemoryLoad), expected, 3);  // memory moves between the two reads
}
