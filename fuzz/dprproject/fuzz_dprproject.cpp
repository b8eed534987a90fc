// Project sources are outside text: the host reads the units of any ".DPR"
// it opens and edits its uses clause. Whatever the bytes, both must end, and
// adding a unit must keep every unit that was read before, in order. The
// name a unit source declares is a piece of that source.
#include "Project.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string src(reinterpret_cast<const char*>(data), size);
    const auto before = ParseProjectUnits(src);
    if (const auto out = AddUnitToProject(src, "Fuzzed", "it's\\Fuzzed.pas")) {
        const auto after = ParseProjectUnits(*out);
        if (after.size() < before.size()) std::abort();
        for (size_t i = 0; i < before.size(); ++i)
            if (after[i].Name != before[i].Name || after[i].FileName != before[i].FileName) std::abort();
    }
    const std::string unit = DeclaredUnitName(src);
    if (!unit.empty() && src.find(unit) == std::string::npos) std::abort();
    if (IsPascalIdentifier(unit) && unit.empty()) std::abort();
    return 0;
}
