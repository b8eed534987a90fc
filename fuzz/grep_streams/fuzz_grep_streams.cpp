// Writes the input to a file (its first byte picks the token length, the
// next bytes are the token), reads text and hex lines at offsets spread over
// it, and scans it for the token with and without folding; every reported
// offset must hold the token, and the count must match a plain search.
#include "GrepStrm.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
std::string gData;
std::string gToken;
bool gFold = false;
size_t gFound = 0;

unsigned char Up(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

void Check(int64_t offset) {
    const size_t s = static_cast<size_t>(offset) - 1;
    if (offset < 1 || s + gToken.size() > gData.size()) std::abort();
    for (size_t k = 0; k < gToken.size(); ++k) {
        unsigned char c = static_cast<unsigned char>(gData[s + k]);
        if ((gFold ? Up(c) : c) != static_cast<unsigned char>(gToken[k])) std::abort();
    }
    ++gFound;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0) return 0;
    static const std::string path = [] {
        char tmpl[] = "/tmp/fuzz_grep_streams_XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0) close(fd);
        return std::string(tmpl);
    }();
    const size_t tokenLength = std::min<size_t>(Data[0] % 8, Size - 1);
    gToken.assign(reinterpret_cast<const char*>(Data + 1), tokenLength);
    // Repeat the body so that chunk edges are crossed.
    std::string body(reinterpret_cast<const char*>(Data + 1), Size - 1);
    gData.clear();
    while (gData.size() < 40000 && !body.empty()) gData += body;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(gData.data(), 1, gData.size(), f);
        std::fclose(f);
    } else {
        return 0;
    }
    try {
        grep::TFileLines lines(path);
        for (int64_t at :
             {int64_t(0), int64_t(gData.size() / 3), int64_t(gData.size()) - 5, int64_t(gData.size()) + 3}) {
            lines.SetPosition(at);
            if (lines.ReadTextLine().size() > 2046) std::abort();
            lines.SetPosition(at);
            if (lines.ReadHexLine().size() != 75) std::abort();
        }
        for (bool fold : {false, true}) {
            gFold = fold;
            if (fold)
                for (char& c : gToken) c = static_cast<char>(Up(static_cast<unsigned char>(c)));
            grep::TBinScan scan(path);
            scan.SetToken(gToken);
            scan.FFoldCase = fold;
            scan.SetOnFound(Check);
            gFound = 0;
            const int64_t hits = scan.ScanForToken();
            if (static_cast<size_t>(hits) != gFound) std::abort();
            size_t expected = 0;
            if (!gToken.empty())
                for (size_t s = 0; s + gToken.size() <= gData.size(); ++s) {
                    size_t k = 0;
                    while (k < gToken.size() &&
                           (fold ? Up(static_cast<unsigned char>(gData[s + k]))
                                 : static_cast<unsigned char>(gData[s + k])) == static_cast<unsigned char>(gToken[k]))
                        ++k;
                    if (k == gToken.size()) ++expected;
                }
            if (expected != gFound) std::abort();
        }
    } catch (const EFOpenError&) {
    }
    return 0;
}
