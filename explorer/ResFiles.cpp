// Readers of the two binary resource file forms. A header is read whole
// or reading ends quietly, keeping the entries read so far. The next
// header's position is worked out in 64 bits; when it would not move
// forward or would pass the end of the file, reading ends, so no size
// field can wrap the walk backwards into an endless loop.
#include "Ansi.h"
#include "ResInfo.h"

#include <cstdio>

namespace lanterix {

namespace {

// The longest string name: 127 characters with NUL and alignment bytes.
constexpr uint64_t kMaxName32Bytes = 258;
constexpr size_t kMaxName16 = 255;

std::string OrdinalName(uint16_t id) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04u", unsigned(id));
    return buf;
}

// A name or type field of the 16-bit form: 0xFF and an ordinal, or a
// string of at most 255 characters ended by its NUL.
struct TNameOrd16 {
    bool IsOrdinal = false;
    uint16_t Ordinal = 0;
    std::string Text;
    uint64_t After = 0;  // the position past the field
};

bool ReadNameOrd16(TCachedReader& f, uint64_t size, uint64_t at, TNameOrd16& out) {
    uint8_t b[kMaxName16 + 1];
    if (!f.Read(at, b, 1)) return false;
    if (b[0] == 0xFF) {
        if (!f.Read(at + 1, b, 2)) return false;
        out.IsOrdinal = true;
        out.Ordinal = GetU16(b);
        out.After = at + 3;
        return true;
    }
    const uint64_t avail = size - at;
    const size_t n = size_t(avail < sizeof b ? avail : sizeof b);
    if (!f.Read(at, b, n)) return false;
    size_t len = 0;
    while (len < n && b[len] != 0) ++len;
    if (len == n) return false;  // no NUL within the longest name
    out.Text.assign(reinterpret_cast<const char*>(b), len);
    out.After = at + len + 1;
    return true;
}

}  // namespace

void TExeImage::ReadRes32File() {
    std::shared_ptr<TByteSource> src = OpenSource();
    TCachedReader f(*src);
    const uint64_t size = src->Size();
    uint64_t pos = 32;  // the empty first entry
    for (;;) {
        uint8_t h[16];
        if (!f.Read(pos, h, 16)) break;
        const uint64_t dataSize = GetU32(h);
        const uint64_t headerSize = GetU32(h + 4);
        if (GetU16(h + 8) != 0xFFFF) {
            // A type given as a string is not supported: the entry is left
            // out whole. Its header gives its own length; the data that
            // follows is aligned like any other entry's.
            if (headerSize < 32 || !src->Holds(pos, headerSize)) break;
            const uint64_t next = (pos + headerSize + dataSize + 3) & ~uint64_t(3);
            if (next > size) break;
            pos = next;
            continue;
        }
        TResEntry e;
        e.TypeId = GetU16(h + 10);
        uint64_t nameLen = 0;
        uint64_t cur;
        uint8_t tail[16];
        if (GetU16(h + 12) == 0xFFFF) {
            e.Id = GetU16(h + 14);
            e.Name = OrdinalName(e.Id);
            if (!f.Read(pos + 16, tail, 16)) break;
            cur = pos + 32;
        } else {
            if (headerSize < 32 || headerSize - 28 > kMaxName32Bytes) break;
            uint8_t name[kMaxName32Bytes];
            const uint64_t n = headerSize - 28;
            if (!f.Read(pos + 12, name, size_t(n))) break;
            while (nameLen * 2 + 1 < n && GetU16(name + nameLen * 2) != 0) ++nameLen;
            e.Name = WideToAnsi(std::span<const uint8_t>(name, size_t(nameLen * 2)));
            if (!f.Read(pos + 12 + n, tail, 16)) break;
            cur = pos + headerSize;
        }
        e.DataOffset = cur;
        e.DataSize = dataSize;
        ResEntries_.push_back(std::move(e));
        // For a well-formed header the middle terms add up to 0.
        int64_t next = int64_t(cur + dataSize + headerSize) - 32 - int64_t(2 * nameLen);
        if (nameLen & 1) next += 2;
        next = (next + 3) & ~int64_t(3);
        if (next <= int64_t(pos) || uint64_t(next) > size) break;
        pos = uint64_t(next);
    }
    GroupResEntries(true);
}

void TExeImage::ReadRes16File() {
    std::shared_ptr<TByteSource> src = OpenSource();
    TCachedReader f(*src);
    const uint64_t size = src->Size();
    uint64_t pos = 0;
    for (;;) {
        uint8_t h[12];
        if (!f.Read(pos, h, 12)) break;
        // The type is 0xFF and an ordinal, or a string up to its NUL, which
        // is not supported: such an entry is read to its end and left out.
        TNameOrd16 type;
        TNameOrd16 name;
        uint8_t rest[6];
        if (!ReadNameOrd16(f, size, pos, type) || !ReadNameOrd16(f, size, type.After, name) ||
            !f.Read(name.After, rest, 6))
            break;
        const uint64_t cur = name.After + 6;
        const uint64_t next = cur + GetU32(rest + 2);
        if (type.IsOrdinal) {
            TResEntry e;
            e.TypeId = type.Ordinal;
            e.Id = name.IsOrdinal ? name.Ordinal : 0;
            e.Name = name.IsOrdinal ? OrdinalName(name.Ordinal) : std::move(name.Text);
            e.DataSize = GetU32(rest + 2);
            e.DataOffset = cur;
            ResEntries_.push_back(std::move(e));
        }
        if (next > size) break;
        pos = next;
    }
    GroupResEntries(false);
}

}  // namespace lanterix
