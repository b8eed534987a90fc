// Feeds arbitrary bytes to the cursor preview decoder: it must give an empty
// picture or one of at most 32 by 32 pixels whose pixel count matches its
// size, and never read outside the bytes.
#include <cstddef>
#include <cstdint>

#include "CurImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const TCursorPicture P = DecodeCursorPreview(Data, Size);
    if (!P.Empty()) {
        if (P.Width < 1 || P.Width > 32 || P.Height < 1 || P.Height > 32) __builtin_trap();
        if (P.Pixels.size() != size_t(P.Width) * size_t(P.Height)) __builtin_trap();
    }
    return 0;
}
