// The single-line matcher on outside bytes: the input up to the first LF is
// the pattern, the rest the lines to match. A match must lie in the line.
#include "LineMatcher.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    std::string in(reinterpret_cast<const char*>(data), size);
    size_t nl = in.find('\n');
    std::string pattern = in.substr(0, nl);
    std::string rest = nl == std::string::npos ? std::string("ABC") : in.substr(nl + 1);
    sievex::LineMatcher m;
    m.setStepBudget(200000, 16);
    if (m.initGrep(pattern.c_str()) != 0) return 0;
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t e = rest.find('\n', pos);
        if (e == std::string::npos) e = rest.size();
        std::string line = rest.substr(pos, e - pos);
        GrepMatch g{0, 0};
        if (m.grepLine(line.c_str(), &g)) {
            size_t len = std::strlen(line.c_str());
            if (g.column < 1 || static_cast<size_t>(g.column) > len + 1 || g.length < 1 ||
                static_cast<size_t>(g.column - 1 + g.length) > len + 1)
                __builtin_trap();
        }
        pos = e + 1;
    }
    return 0;
}
