// DIB decoding of arbitrary bytes as a bitmap, an icon and a cursor, and
// the file forms written from them.
#include "ResImage.h"

#include <exception>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lanterix;
    const std::span<const uint8_t> d(data, size);
    for (bool icon : {false, true}) {
        try {
            DecodeDib(d, icon);
        } catch (const std::exception&) {
        }
    }
    for (bool isIcon : {false, true}) {
        try {
            IconFromResource(d, isIcon);
        } catch (const std::exception&) {
        }
        try {
            TMemoryOut out;
            SaveIconFile(out, d, isIcon);
        } catch (const std::exception&) {
        }
    }
    try {
        TMemoryOut out;
        SaveBitmapFile(out, d);
    } catch (const std::exception&) {
    }
    return 0;
}
