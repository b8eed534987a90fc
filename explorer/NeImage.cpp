// NE reader. Every count and offset comes from the file and is checked by
// the cached reader against the file's size before anything is read, so a
// table that runs off the end is a short read (-3), never a wild read. The
// resource table is read by the shared walker.
#include "NeImage.h"

#include <new>

namespace lanterix {

namespace {

constexpr uint16_t kMz = 0x5A4D;
constexpr uint16_t kNe = 0x454E;

int ReadAll(TByteSource& src, const std::string& fileName, TNeImage& img) {
    img.FileName = fileName;
    img.FileNameSize = uint32_t(fileName.size() + 1);
    TCachedReader f(src);
    if (!f.Read(0, img.DosHeader, 64)) return neShortRead;
    if (GetU16(img.DosHeader) != kMz) return neNotMz;
    const uint64_t lfanew = GetU32(img.DosHeader + 0x3C);
    // A relocation-table offset below 0x40 marks an old DOS program, but
    // linkers of new executables do not all set it: "NE" at e_lfanew is
    // what makes the module one, as a 16-bit loader finds it.
    uint8_t sig[2];
    if (GetU16(img.DosHeader + 0x18) < 0x40 && !(f.Read(lfanew, sig, 2) && GetU16(sig) == kNe)) {
        img.NeHeader[0] = img.NeHeader[1] = 0;  // a plain DOS program
        return neOk;
    }
    if (!f.Read(lfanew, img.NeHeader, 64)) return neShortRead;
    if (GetU16(img.NeHeader) != kNe) return neNotNe;
    img.EntryTableSize = GetU16(img.NeHeader + 6);
    if (img.EntryTableSize) {
        // Checked against the file before the table is allocated.
        const uint64_t at = lfanew + GetU16(img.NeHeader + 4);
        if (at > f.Size() || img.EntryTableSize > f.Size() - at) return neShortRead;
        img.EntryTable.resize(img.EntryTableSize);
        if (!f.Read(at, img.EntryTable.data(), img.EntryTableSize)) return neShortRead;
    }
    if (img.NeHeader[0x36] == 2) {
        const int r = ReadNeResourceTable(f, img);
        if (r < 0) return r;
    }
    return neOk;
}

}  // namespace

int ReadNeResourceTable(TCachedReader& f, TNeImage& img) {
    const uint16_t rsrctab = GetU16(img.NeHeader + 0x24);
    if (rsrctab == GetU16(img.NeHeader + 0x26)) return neOk;
    resdir::TNeTable table;
    try {
        table = resdir::ReadNeTable(f, uint64_t(GetU32(img.DosHeader + 0x3C)) + rsrctab);
    } catch (const EReadError&) {
        return neShortRead;
    }
    img.AlignShift = table.AlignShift;
    img.Types.reserve(table.Types.size());
    for (resdir::TNeType& t : table.Types) {
        TNeTypeInfo& ti = img.Types.emplace_back();
        if (t.TypeName) ti.TypeNameSize = uint32_t(t.TypeName->size() + 1);
        static_cast<resdir::TNeType&>(ti) = std::move(t);
    }
    return neOk;
}

int ReadNeImage(TByteSource& src, const std::string& fileName, TNeImage& img) {
    int r;
    try {
        r = ReadAll(src, fileName, img);
    } catch (const std::bad_alloc&) {
        r = neNoMemory;
    }
    if (r != neOk) FreeNeImage(img);
    return r;
}

int ReadNeImage(const std::string& fileName, TNeImage& img) {
    auto src = TFileSource::Open(fileName);
    if (!src) return neOpenFailed;
    return ReadNeImage(*src, fileName, img);
}

void FreeNeImage(TNeImage& img) {
    img.FileName.clear();
    img.FileName.shrink_to_fit();
    img.EntryTable = {};
    img.Types = {};
}

}  // namespace lanterix
