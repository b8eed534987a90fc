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

// Records every call, so that a call for no line (line 0) shows as a hit
// that no test expects.
inline int recordHit(int offset, int line, const char* text) {
    hits().push_back(Hit{offset, line, text ? text : "", text != nullptr});
    return 0;
}

}  // namespace sievex_test
