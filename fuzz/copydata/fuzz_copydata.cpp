// Feeds the input to the frame parser in growing prefixes, as the receiver
// sees a connection's bytes arrive. A prefix of a complete frame must need
// more (never be bad, never complete early); once a frame is complete or
// bad, every longer prefix says the same; a complete payload lies inside
// the buffer and within the cap, and its text ends before any NUL.
#include "winapi/CopyData.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace CopyData;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // A small cap as well, so that lengths around it are reached.
    for (uint32_t cap : {kMaxPayloadBytes, 16u}) {
        const TFrame whole = ParseFrame(all, cap);
        if (whole.State == TFrameState::Complete) {
            if (whole.Consumed > size || whole.Payload.size() > cap ||
                whole.Consumed != kHeaderBytes + whole.Payload.size() ||
                whole.Payload.data() != all.data() + kHeaderBytes)
                std::abort();
            if (PayloadText(whole.Payload).find('\0') != std::string::npos) std::abort();
        }
        for (size_t n = 0; n <= size; ++n) {
            const TFrame f = ParseFrame(all.substr(0, n), cap);
            if (whole.State == TFrameState::Complete) {
                const bool full = n >= whole.Consumed;
                if (full != (f.State == TFrameState::Complete)) std::abort();
                if (full && f.Payload != whole.Payload) std::abort();
                if (!full && f.State != TFrameState::NeedMore) std::abort();
            }
            if (whole.State == TFrameState::NeedMore && f.State != TFrameState::NeedMore) std::abort();
            if (f.State == TFrameState::Bad && whole.State != TFrameState::Bad) std::abort();
        }
    }
    return 0;
}
