// The resource directory walker on arbitrary bytes: the whole-file walk the
// resource service uses, and the explorer's ways in (a PE directory at the
// start of a section, the lenient .RES walks, an NE table). A .RES walk that
// says it reached the end must have kept only data inside the file.
#include "resdir/ResDir.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bytes::TSpanSource src(std::span<const uint8_t>(data, size));
    try {
        for (const resdir::TResEntry& e : resdir::WalkFile(src, "bad").Entries) (void)e;
    } catch (const EReadError&) {
    }
    try {
        bytes::TPagedView view(&src, 0, size, "bad");
        resdir::WalkPeDirectory(view, 0);
    } catch (const EReadError&) {
    }
    try {
        bytes::TCachedReader reader(src);
        resdir::NeEntries(resdir::ReadNeTable(reader, 0));
    } catch (const EReadError&) {
    }
    for (const resdir::TResWalk& w : {resdir::WalkRes32(src, 0, size), resdir::WalkRes16(src)}) {
        if (!w.Complete) continue;
        for (const resdir::TResEntry& e : w.Entries)
            if (!src.Holds(e.Offset, e.Size)) std::abort();
    }
    return 0;
}
