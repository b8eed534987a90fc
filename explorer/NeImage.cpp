// NE reader. Every count and offset comes from the file and is checked by
// the cached reader against the file's size before anything is read, so a
// table that runs off the end is a short read (-3), never a wild read.
#include "NeImage.h"

#include <new>

namespace lanterix {

namespace {

constexpr uint16_t kMz = 0x5A4D;
constexpr uint16_t kNe = 0x454E;

int ReadName(TCachedReader& f, uint64_t at, std::string& out) {
    uint8_t n = 0;
    if (!f.Read(at, &n, 1)) return neShortRead;
    out.assign(n, '\0');
    if (n && !f.Read(at + 1, out.data(), n)) return neShortRead;
    return neOk;
}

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
    const uint64_t t = uint64_t(GetU32(img.DosHeader + 0x3C)) + rsrctab;
    uint8_t b[12];
    if (!f.Read(t, b, 2)) return neShortRead;
    img.AlignShift = GetU16(b);
    // Every offset into the table is 16 bits wide, so its records lie in
    // the 64 KB after its start; records beyond that are read as beyond
    // the file, which keeps the nodes kept in proportion to the table.
    const uint64_t tableEnd = t + 0x10000;
    uint64_t pos = t + 2;
    for (;;) {
        if (pos + 8 > tableEnd || !f.Read(pos, b, 8)) return neShortRead;
        pos += 8;
        const uint16_t typeId = GetU16(b);
        if (typeId == 0) break;
        TNeTypeInfo& ti = img.Types.emplace_back();
        ti.TypeId = typeId;
        ti.Count = GetU16(b + 2);
        ti.Reserved = GetU32(b + 4);
        // Each record is read before it is kept, so a count that runs past
        // the end stops at the file's end, not at the count.
        for (uint32_t i = 0; i < ti.Count; ++i) {
            if (pos + 12 > tableEnd || !f.Read(pos, b, 12)) return neShortRead;
            pos += 12;
            TNeNameInfo& ni = ti.Names.emplace_back();
            ni.Offset = GetU16(b);
            ni.Length = GetU16(b + 2);
            ni.Flags = GetU16(b + 4);
            ni.Id = GetU16(b + 6);
        }
    }
    for (TNeTypeInfo& ti : img.Types) {
        if (!(ti.TypeId & 0x8000)) {
            std::string name;
            if (const int r = ReadName(f, t + ti.TypeId, name); r < 0) return r;
            ti.TypeNameSize = uint32_t(name.size() + 1);
            ti.TypeName = std::move(name);
        }
        for (TNeNameInfo& ni : ti.Names) {
            if (ni.Id & 0x8000) continue;
            std::string name;
            if (const int r = ReadName(f, t + ni.Id, name); r < 0) return r;
            ni.Name = std::move(name);
        }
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
