// Pattern bytes into the automaton: parse, analyse, and search a fixed
// text so that states and tables get built. Errors must be GrepError.
#include "Dfa.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const char text[] = "abc def\nAbC_12 x.y\n\n(a)|b*\\\xe9\xff\n";
    for (bool fold : {false, true}) {
        sievex::Dfa d;
        sievex::DfaLimits limits;
        limits.maxStates = 4096;
        limits.maxPositions = 1u << 20;
        d.setLimits(limits);
        d.syntax(fold);
        // Caught inside the loop, so a pattern refused without folding is still tried with it.
        try {
            d.compile(reinterpret_cast<const char*>(data), size);
            std::string buf(text, sizeof text - 1);
            // Gives end a byte that belongs to the buffer.
            buf.push_back('\0');
            auto* b = reinterpret_cast<unsigned char*>(buf.data());
            unsigned char* end = b + (sizeof text - 1);
            unsigned char* p = b;
            int64_t lines = 0;
            while (p < end) {
                bool br = false;
                unsigned char* m = d.execute(p, end, &lines, &br);
                if (!m) break;
                // The text ends in LF, so a result inside it has one at or after it; a result
                // equal to end finds none and traps.
                auto* lf = static_cast<unsigned char*>(std::memchr(m, '\n', static_cast<size_t>(end - m)));
                if (!lf) __builtin_trap();
                p = lf + 1;
                ++lines;
            }
            // The text holds four LFs: a pattern matching every line makes four rounds, each
            // starting past the last LF, so a higher count means one was counted twice.
            if (lines > 4) __builtin_trap();
        } catch (const sievex::GrepError&) {
        }
    }
    return 0;
}
