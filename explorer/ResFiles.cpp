// The two binary resource file forms, as the shared walker lists them: a
// header that does not read fully ends the reading quietly, keeping the
// entries read so far, and no size field can wrap the walk backwards. A
// file of more entries than any real one holds is refused, as an
// executable is, before its entries take memory out of proportion to it.
// The model takes the entries whose type is a number; one whose type is a
// string is not supported and is left out whole.
#include "ResInfo.h"

#include "resdir/ResDir.h"
#include "rtl/Ansi.h"

#include <cstdio>

namespace lanterix {

namespace {

std::string OrdinalName(uint16_t id) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04u", unsigned(id));
    return buf;
}

// The walker widens the 16-bit form's 8-bit names byte by byte.
std::string Narrow(const std::u16string& s) {
    std::string out(s.size(), '\0');
    for (size_t i = 0; i < s.size(); ++i) out[i] = char(uint8_t(s[i]));
    return out;
}

void KeepNumberedTypes(const resdir::TResWalk& walk, bool Is32, std::vector<TResEntry>& out) {
    if (walk.TooMany) throw EReadError(resdir::kTooManyResources);
    out.reserve(walk.Entries.size());
    for (const resdir::TResEntry& r : walk.Entries) {
        if (!r.Type.IsId()) continue;
        TResEntry e;
        e.TypeId = r.Type.Id;
        if (r.Name.IsId()) {
            e.Id = r.Name.Id;
            e.Name = OrdinalName(r.Name.Id);
        } else {
            e.Name = Is32 ? Utf16ToAnsi(r.Name.Name) : Narrow(r.Name.Name);
        }
        e.DataOffset = r.Offset;
        e.DataSize = r.Size;
        out.push_back(std::move(e));
    }
}

}  // namespace

void TExeImage::ReadRes32File() {
    std::shared_ptr<TByteSource> src = OpenSource();
    KeepNumberedTypes(resdir::WalkRes32(*src, 0, src->Size()), true, ResEntries_);
    GroupResEntries(true);
}

void TExeImage::ReadRes16File() {
    std::shared_ptr<TByteSource> src = OpenSource();
    KeepNumberedTypes(resdir::WalkRes16(*src), false, ResEntries_);
    GroupResEntries(false);
}

}  // namespace lanterix
