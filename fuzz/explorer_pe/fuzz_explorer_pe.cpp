// PE reader on arbitrary bytes: the raw tree to the leaves, then the model.
#include "Exe32img.h"
#include "ExplorerFuzz.h"

namespace {

// The budget is shared by the whole tree; a nested walk can bring it to 0 and the caller's
// decrement then to -1, hence the > 0 test.
void Walk(lanterix::TResource32List* list, int depth, int& budget) {
    for (int i = 0; i < list->Count() && budget > 0; ++i, --budget) {
        lanterix::TResource32Item* item = list->Items(i);
        item->Name();
        if (item->IsList()) {
            // Lists at depths 0 to 3 are walked and deeper ones only named, which bounds the
            // recursion.
            if (depth < 3) Walk(item->List(), depth + 1, budget);
        } else {
            item->Size();
            // Caught per leaf, so one that cannot be saved does not hide its siblings.
            try {
                lanterix::TMemoryOut out;
                item->SaveToStream(out);
            } catch (const std::exception&) {
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto src = std::make_shared<lanterix::TMemorySource>(std::vector<uint8_t>(data, data + size));
    try {
        lanterix::TExe32Image pe(src, "fuzz.dll");
        int budget = 256;
        Walk(pe.Resources(), 0, budget);
    } catch (const std::exception&) {
    }
    explorer_fuzz::OpenModel(data, size, "fuzz.dll");
    return 0;
}
