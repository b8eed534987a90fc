// Small helpers of the engine's tests: scratch files in the test's private
// folder, and a callback that records every reported line.
#pragma once

#include "Sievex.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace sievex_test {

inline std::string workDir() {
    const char* d = std::getenv("QV_TEST_WORK_DIR");
    return d && *d ? std::string(d) : std::string("/tmp");
}

inline std::string writeFile(const std::string& name, const std::string& bytes) {
    std::string path = workDir() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

struct Hit {
    int offset;
    int line;
    std::string text;
    bool hasText;
    bool operator==(const Hit& o) const { return offset == o.offset && line == o.line; }
};

inline std::vector<Hit>& hits() {
    static std::vector<Hit> h;
    return h;
}

inline int recordHit(int offset, int line, const char* text) {
    hits().push_back(Hit{offset, line, text ? text : "", text != nullptr});
    return 0;
}

}  // namespace sievex_test
