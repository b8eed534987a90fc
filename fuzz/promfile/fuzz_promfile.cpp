// Reads the input as a project group file and as a project source. A group
// file that reads must come back the same after it is written and read
// again, and every node must be at most one level below the one before.
#include "PromFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<projects::TOtlNode> nodes;
    bool complete = true;
    try {
        projects::ParseOtl(bytes, nodes);
    } catch (const projects::EOtlLevelError&) {
        complete = false;
    }
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].Level < 0 || nodes[i].Level > (i ? nodes[i - 1].Level + 1 : 0)) std::abort();
    if (complete) {
        std::vector<projects::TOtlNode> again;
        projects::ParseOtl(projects::FormatOtl(nodes), again);
        for (size_t i = 0; i < nodes.size() && i < again.size(); ++i)
            if (!(nodes[i] == again[i])) std::abort();
        if (again.size() != nodes.size()) std::abort();
    }
    const projects::TDprDetails d = projects::ParseDpr("/p/Fuzz.dpr", bytes);
    if (!d.Kind.empty() && d.Kind != "EXE" && d.Kind != "DLL") std::abort();
    return 0;
}
