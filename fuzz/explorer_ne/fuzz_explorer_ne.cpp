// NE reader on arbitrary bytes, directly and through the model.
#include "ExplorerFuzz.h"
#include "NeImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lanterix::TMemorySource src(std::vector<uint8_t>(data, data + size));
    lanterix::TNeImage img;
    if (lanterix::ReadNeImage(src, "fuzz.exe", img) == lanterix::neOk) lanterix::FreeNeImage(img);
    explorer_fuzz::OpenModel(data, size, "fuzz.exe");
    return 0;
}
