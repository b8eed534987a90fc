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

}  // namespace

void TExeImage::ReadRes32File() {
    std::shared_ptr<TByteSource> src = OpenSource();
    TCachedReader f(*src);
    const uint64_t size = src->Size();
    uint64_t pos = 32;  // the empty first entry
    for (;;) {
        uint8_t h[16];
        if (!f.Read(pos, h, 16))
            break;
        const uint64_t dataSize = GetU32(h);
        const uint64_t headerSize = GetU32(h + 4);
        TResEntry e;
        e.TypeId = GetU16(h + 10);
        uint64_t nameLen = 0;
        uint64_t cur;
        uint8_t tail[16];
        if (GetU16(h + 12) == 0xFFFF) {
            e.Id = GetU16(h + 14);
            e.Name = OrdinalName(e.Id);
            if (!f.Read(pos + 16, tail, 16))
                break;
            cur = pos + 32;
        } else {
            if (headerSize < 32 || headerSize - 28 > kMaxName32Bytes)
                break;
            uint8_t name[kMaxName32Bytes];
            const uint64_t n = headerSize - 28;
            if (!f.Read(pos + 12, name, size_t(n)))
                break;
            while (nameLen * 2 + 1 < n && GetU16(name + nameLen * 2) != 0)
                ++nameLen;
            e.Name = WideToAnsi(std::span<const uint8_t>(name, size_t(nameLen * 2)));
            if (!f.Read(pos + 12 + n, tail, 16))
                break;
            cur = pos + headerSize;
        }
        e.DataOffset = cur;
        e.DataSize = dataSize;
        ResEntries_.push_back(std::move(e));
        // For a well-formed header the middle terms add up to 0.
        int64_t next = int64_t(cur + dataSize + headerSize) - 32 - int64_t(2 * nameLen);
        if (nameLen & 1)
            next += 2;
        next = (next + 3) & ~int64_t(3);
        if (next <= int64_t(pos) || uint64_t(next) > size)
            break;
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
        if (!f.Read(pos, h, 12))
            break;
        TResEntry e;
        e.TypeId = GetU16(h + 1);
        uint64_t cur;
        if (h[3] == 0xFF) {
            e.Id = GetU16(h + 4);
            e.Name = OrdinalName(e.Id);
            e.DataSize = GetU32(h + 8);
            cur = pos + 12;
        } else {
            uint8_t name[kMaxName16 + 1];
            const uint64_t avail = size - (pos + 3);
            const size_t n = size_t(avail < sizeof name ? avail : sizeof name);
            if (!f.Read(pos + 3, name, n))
                break;
            size_t len = 0;
            while (len < n && name[len] != 0)
                ++len;
            if (len == n)
                break;  // no NUL within the longest name
            uint8_t rest[6];
            if (!f.Read(pos + 3 + len + 1, rest, 6))
                break;
            e.Name.assign(reinterpret_cast<const char*>(name), len);
            e.DataSize = GetU32(rest + 2);
            cur = pos + 3 + len + 1 + 6;
        }
        e.DataOffset = cur;
        const uint64_t next = cur + e.DataSize;
        ResEntries_.push_back(std::move(e));
        if (next > size)
            break;
        pos = next;
    }
    GroupResEntries(false);
}

}  // namespace lanterix
