// Feeds arbitrary bytes to the icon, cursor and bitmap file readers, and
// touches every byte of what an accepted file says it holds, so that a
// directory entry pointing outside the file shows up under the sanitizers.
// Only EImageFile may end a run.
#include <cstddef>
#include <cstdint>

#include "ResImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    volatile uint8_t Sink = 0;
    for (uint16_t Type : {uint16_t(1), uint16_t(2)}) {
        try {
            TIconFile F = ParseIconFile(Data, Size, Type);
            if (F.Images.empty() || F.Images.size() > MaxIconImages) __builtin_trap();
            for (const TIconImage& I : F.Images) {
                if (uint64_t(I.Offset) + I.Bytes > Size) __builtin_trap();
                for (uint32_t K = 0; K < I.Bytes; ++K) Sink = Sink ^ Data[I.Offset + K];
                (void)I.GroupBitCount();
            }
        } catch (const EImageFile&) {
        }
    }
    try {
        TBitmapFile B = ParseBitmapFile(Data, Size);
        if (uint64_t(14) + B.DataSize > Size) __builtin_trap();
        for (uint32_t K = 0; K < B.DataSize; ++K) Sink = Sink ^ Data[14 + K];
    } catch (const EImageFile&) {
    }
    return 0;
}
