// The file grep on outside bytes: the input up to the first NUL is the
// pattern, the rest the file, scanned with small buffers so that refills,
// split CR LF pairs and growth all happen. Reported lines must be in order
// and inside the file. A scan still running after half a second is asked to
// stop, as a user would: it must end soon after and report nothing more.
#include "GrepEngine.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {
int gLast = -1, gLastLine = 0, gCount = 0;
long gSize = 0;
std::chrono::steady_clock::time_point gStart;
bool gStopSaid = false;
int stopPoll() {
    gStopSaid |= std::chrono::steady_clock::now() - gStart > std::chrono::milliseconds(500);
    return gStopSaid ? 1 : 0;
}
int onLine(int offset, int line, const char*) {
    if (line == 0) return 0;  // a long scan asking whether to go on
    if (gStopSaid) __builtin_trap();
    if (offset < 0 || offset > gSize || offset <= gLast || line <= gLastLine) __builtin_trap();
    gLast = offset;
    gLastLine = line;
    ++gCount;
    return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    const auto* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    if (!nul) return 0;
    std::string pattern(reinterpret_cast<const char*>(data), static_cast<size_t>(nul - data));
    const uint8_t* file = nul + 1;
    size_t fileSize = size - static_cast<size_t>(file - data);
    static int fd = memfd_create("sievex-scan", 0);
    if (fd < 0) return 0;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, file, fileSize, 0) != static_cast<ssize_t>(fileSize)) return 0;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    for (bool fold : {false, true}) {
        sievex::GrepEngine e;
        sievex::DfaLimits limits;
        limits.maxStates = 4096;
        limits.maxPositions = 1u << 20;
        e.setDfaLimits(limits);
        // A costly line ends the scan with an error; a small budget keeps
        // each run short.
        sievex::LineConfirmer::Budget budget;
        budget.milliseconds = 200;
        budget.wallMilliseconds = 2000;
        e.setConfirmBudget(budget);
        sievex::GrepEngine::Sizes sizes;
        sizes.readSize = 16;
        sizes.allocSize = 24;
        sizes.maxAlloc = 1 << 20;
        e.setSizes(sizes);
        e.setCase(fold);
        e.setWantLine(1);
        e.setCallback(&onLine);
        e.setStopPoll(&stopPoll);
        for (bool pre : {true, false}) {
            e.setPrefilter(pre);
            gLast = -1;
            gLastLine = 0;
            gCount = 0;
            gSize = static_cast<long>(fileSize);
            gStart = std::chrono::steady_clock::now();
            gStopSaid = false;
            int n = e.fileGrep(pattern.c_str(), path.c_str());
            if (n >= 0 && n != gCount) __builtin_trap();
            if (n >= 0 && !gStopSaid && e.lineCount() < 1) __builtin_trap();
        }
    }
    return 0;
}
