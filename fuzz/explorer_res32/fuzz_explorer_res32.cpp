// The 32-bit resource-file reader on arbitrary bytes, through the model.
#include "ExplorerFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    explorer_fuzz::OpenModel(data, size, "fuzz.r32");
    return 0;
}
