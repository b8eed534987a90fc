// The engine's callback for its tests: records every reported line, in
// order, for the test to compare.
#pragma once

#include "Sievex.h"

#include <string>
#include <vector>

namespace sievex_test {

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

// A long scan also asks, with line 0, whether to go on: it reports no line.
inline int recordHit(int offset, int line, const char* text) {
    if (line == 0) return 0;
    hits().push_back(Hit{offset, line, text ? text : "", text != nullptr});
    return 0;
}

}  // namespace sievex_test
