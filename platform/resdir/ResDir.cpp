// The resource directory walker; see ResDir.h. The .RES rules are the
// explorer's long-standing ones: a damaged header ends the walk and keeps
// what came before it, and whether the end was reached is reported so that
// a stricter caller can refuse the file.
#include "resdir/ResDir.h"

#include "rtl/Ansi.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace resdir {

namespace {

uint64_t Align4(uint64_t base, uint64_t at) { return base + ((at - base + 3) & ~uint64_t(3)); }

}  // namespace

// --- PE ----------------------------------------------------------------------

uint64_t TPeHeaders::RvaToOffset(uint32_t rva, uint32_t length) const {
    for (const auto& s : Sections) {
        const uint64_t extent = std::max(s.VirtualSize, s.SizeOfRawData);
        if (rva >= s.VirtualAddress && rva - uint64_t(s.VirtualAddress) < extent) {
            const uint64_t delta = rva - uint64_t(s.VirtualAddress);
            if (delta + length > s.SizeOfRawData) throw EReadError("resource data beyond its section");
            return uint64_t(s.PointerToRawData) + delta;
        }
    }
    throw EReadError("address outside every section");
}

TPeHeaders ReadPeHeaders(bytes::TPagedView& f, uint64_t pe) {
    TPeHeaders h;
    const uint16_t nsections = f.U16(pe + 6);
    const uint16_t optSize = f.U16(pe + 20);
    const uint64_t opt = pe + 24;
    const uint16_t magic = f.U16(opt);
    uint64_t dirs;
    uint32_t ndirs;
    if (magic == 0x10b) {
        ndirs = f.U32(opt + 92);
        dirs = opt + 96;
    } else if (magic == 0x20b) {
        h.Is64 = true;
        ndirs = f.U32(opt + 108);
        dirs = opt + 112;
    } else {
        throw EReadError("unknown optional header");
    }
    const uint64_t table = opt + optSize;
    h.Sections.reserve(nsections);
    for (uint16_t i = 0; i < nsections; ++i) {
        const uint64_t s = table + 40ull * i;
        TPeSection& sec = h.Sections.emplace_back();
        f.Copy(s, sec.Name, 8);
        sec.VirtualSize = f.U32(s + 8);
        sec.VirtualAddress = f.U32(s + 12);
        sec.SizeOfRawData = f.U32(s + 16);
        sec.PointerToRawData = f.U32(s + 20);
    }
    if (ndirs <= 2 || dirs + 24 > opt + optSize) return h;  // no resource directory
    const uint32_t rva = f.U32(dirs + 16), size = f.U32(dirs + 20);
    if (rva == 0 || size == 0) return h;
    h.ResourceRva = rva;
    h.ResourceSize = size;
    return h;
}

std::optional<TPeSection> FindPeSection(bytes::TByteSource& src, uint64_t nt, const std::string& name,
                                        const std::string& errorText) {
    uint8_t fh[20];
    if (!src.ReadExact(nt + 4, fh, 20)) throw EReadError(errorText);
    const uint16_t count = bytes::GetU16(fh + 2);
    // The table follows the optional header, whose size the file header
    // gives: 224 bytes in a 32-bit image, 240 in a 64-bit one.
    const uint64_t table = nt + 24 + bytes::GetU16(fh + 16);
    bytes::TCachedReader f(src);
    const std::string want = AnsiUpperCase(name.substr(0, 8));
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t s[40];
        if (!f.Read(table + 40ull * i, s, 40)) throw EReadError(errorText);
        std::string have(reinterpret_cast<const char*>(s), 8);
        have.resize(strnlen(have.data(), 8));
        if (AnsiUpperCase(have) != want) continue;
        TPeSection h;
        std::memcpy(h.Name, s, 8);
        h.VirtualSize = bytes::GetU32(s + 8);
        h.VirtualAddress = bytes::GetU32(s + 12);
        h.SizeOfRawData = bytes::GetU32(s + 16);
        h.PointerToRawData = bytes::GetU32(s + 20);
        return h;
    }
    return std::nullopt;
}

namespace {

struct TPeWalker {
    bytes::TPagedView& f;
    uint64_t root;
    TPeDirectory& d;
    size_t visits = 0;
    std::unordered_set<uint64_t> nameTables{0};

    // Reads the table at `table` (from the root) into a block of nodes of
    // its own; level 0 types, 1 names, 2 languages. Returns the block's start.
    uint32_t Table(uint64_t table, int level, uint32_t& countOut) {
        const uint64_t dir = root + table;
        const uint64_t count = uint64_t(f.U16(dir + 12)) + f.U16(dir + 14);
        f.Need(dir + 16, count * 8);
        if (visits + count > 4 * kMaxEntries) f.Fail();
        visits += count;
        const uint32_t first = uint32_t(d.Nodes.size());
        d.Nodes.resize(d.Nodes.size() + count);
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t e = dir + 16 + 8 * i;
            // The array grows below: the node is reached by its index.
            const size_t at = first + i;
            const uint32_t field = f.U32(e), target = f.U32(e + 4);
            d.Nodes[at].Field = field;
            d.Nodes[at].IsTable = (target & 0x80000000u) != 0;
            d.Nodes[at].Target = target & 0x7FFFFFFFu;
            const uint32_t sub = d.Nodes[at].Target;
            if (d.Nodes[at].IsTable) {
                if (level == 2) continue;
                // The tree is a tree: a name table reached twice would
                // multiply the entries of a small file.
                if (level == 0 && !nameTables.insert(sub).second) f.Fail();
                uint32_t n = 0;
                const uint32_t start = Table(sub, level + 1, n);
                d.Nodes[at].First = start;
                d.Nodes[at].Count = n;
                d.Nodes[at].Walked = true;
            } else if (level > 0) {
                f.Need(root + sub, 16);
                d.Nodes[at].HasData = true;
                d.Nodes[at].Rva = f.U32(root + sub);
                d.Nodes[at].Size = f.U32(root + sub + 4);
            }
        }
        countOut = uint32_t(count);
        return first;
    }
};

}  // namespace

std::u16string ReadPeName(bytes::TPagedView& f, const TPeDirectory& dir, const TPeNode& node, size_t maxUnits) {
    const uint64_t at = dir.Root + (node.Field & 0x7FFFFFFFu);
    const size_t len = std::min<size_t>(f.U16(at), maxUnits);
    std::vector<uint8_t> raw(len * 2);
    f.Copy(at + 2, raw.data(), raw.size());
    std::u16string s(len, u'\0');
    for (size_t i = 0; i < len; ++i) s[i] = char16_t(bytes::GetU16(raw.data() + 2 * i));
    return s;
}

TPeDirectory WalkPeDirectory(bytes::TPagedView& view, uint64_t root) {
    TPeDirectory d;
    // Room for as many nodes as the view can hold tables for, up to what the
    // walk may visit: the array mostly never moves, and pages it does not
    // use are never touched.
    d.Nodes.reserve(size_t(std::min<uint64_t>(view.Size() / 8, 4 * kMaxEntries)));
    d.Root = root;
    TPeWalker w{view, root, d};
    w.Table(0, 0, d.TypeCount);
    return d;
}

std::vector<TResEntry> PeEntries(bytes::TPagedView& view, const TPeDirectory& dir, const TPeHeaders& headers) {
    std::vector<TResEntry> out;
    // Names are copied into every entry: their total is bounded, so that
    // entries sharing one long name cannot take the memory.
    size_t nameUnits = 0;
    auto name = [&](const TPeNode& n) {
        TResName r;
        if (!(n.Field & 0x80000000u)) {
            r.Id = uint16_t(n.Field);
            return r;
        }
        r.IsString = true;
        r.Name = ReadPeName(view, dir, n);
        nameUnits += r.Name.size();
        if (nameUnits > kMaxNameUnits) throw EReadError("resource names too long");
        return r;
    };
    auto add = [&](const TPeNode& type, const TPeNode& n, uint16_t language, const TPeNode& data) {
        if (out.size() >= kMaxEntries) throw EReadError(kTooManyResources);
        TResEntry& e = out.emplace_back();
        e.Type = name(type);
        e.Name = name(n);
        e.Language = language;
        e.Size = data.Size;
        // Data that no section holds whole cannot be read, but the
        // directory is whole: the entry stays listed, unreadable, and the
        // other resources are still found.
        try {
            e.Offset = headers.RvaToOffset(data.Rva, data.Size);
        } catch (const EReadError&) {
            e.Offset = kUnmappedOffset;
        }
    };
    for (const TPeNode& type : dir.Types()) {
        for (const TPeNode& n : dir.Children(type)) {
            if (n.HasData) add(type, n, 0, n);
            for (const TPeNode& lang : dir.Children(n))
                if (lang.HasData) add(type, n, uint16_t(lang.Field), lang);
        }
    }
    return out;
}

// --- NE ----------------------------------------------------------------------

namespace {

std::string ReadNeName(bytes::TCachedReader& f, uint64_t at) {
    uint8_t n = 0;
    if (!f.Read(at, &n, 1)) throw EReadError();
    std::string out(n, '\0');
    if (n && !f.Read(at + 1, out.data(), n)) throw EReadError();
    return out;
}

TResName NeName(uint16_t id, const std::optional<std::string>& text) {
    TResName r;
    if (id & 0x8000) {
        r.Id = id & 0x7FFF;
        return r;
    }
    r.IsString = true;
    for (unsigned char c : text.value_or(std::string())) r.Name.push_back(char16_t(c));
    return r;
}

}  // namespace

TNeTable ReadNeTable(bytes::TCachedReader& f, uint64_t t) {
    TNeTable out;
    uint8_t b[12];
    if (!f.Read(t, b, 2)) throw EReadError();
    out.AlignShift = bytes::GetU16(b);
    // Every offset into the table is 16 bits wide, so its records lie in
    // the 64 KB after its start; records beyond that are read as beyond
    // the file, which keeps the nodes kept in proportion to the table.
    const uint64_t tableEnd = t + 0x10000;
    uint64_t pos = t + 2;
    for (;;) {
        if (pos + 8 > tableEnd || !f.Read(pos, b, 8)) throw EReadError();
        pos += 8;
        const uint16_t typeId = bytes::GetU16(b);
        if (typeId == 0) break;
        TNeType& ti = out.Types.emplace_back();
        ti.TypeId = typeId;
        ti.Count = bytes::GetU16(b + 2);
        ti.Reserved = bytes::GetU32(b + 4);
        // Each record is read before it is kept, so a count that runs past
        // the end stops at the file's end, not at the count.
        for (uint32_t i = 0; i < ti.Count; ++i) {
            if (pos + 12 > tableEnd || !f.Read(pos, b, 12)) throw EReadError();
            pos += 12;
            TNeName& ni = ti.Names.emplace_back();
            ni.Offset = bytes::GetU16(b);
            ni.Length = bytes::GetU16(b + 2);
            ni.Flags = bytes::GetU16(b + 4);
            ni.Id = bytes::GetU16(b + 6);
        }
    }
    for (TNeType& ti : out.Types) {
        if (!(ti.TypeId & 0x8000)) ti.TypeName = ReadNeName(f, t + ti.TypeId);
        for (TNeName& ni : ti.Names)
            if (!(ni.Id & 0x8000)) ni.Name = ReadNeName(f, t + ni.Id);
    }
    return out;
}

std::vector<TResEntry> NeEntries(const TNeTable& table) {
    if (table.AlignShift > 24) throw EReadError("bad alignment shift");
    std::vector<TResEntry> out;
    for (const TNeType& t : table.Types) {
        const TResName type = NeName(t.TypeId, t.TypeName);
        for (const TNeName& n : t.Names) {
            TResEntry& e = out.emplace_back();
            e.Type = type;
            e.Name = NeName(n.Id, n.Name);
            e.MemoryFlags = n.Flags;
            e.Offset = uint64_t(n.Offset) << table.AlignShift;
            const uint64_t size = uint64_t(n.Length) << table.AlignShift;
            if (size > 0xFFFFFFFFu) throw EReadError("resource too large");
            e.Size = uint32_t(size);
        }
    }
    return out;
}

// --- .RES --------------------------------------------------------------------

namespace {

// Whether [from, end) holds only zero bytes. A non-zero byte found is
// remembered, so that asking again before it costs nothing and a file of
// many small headers is scanned once, not once per header.
struct TZeroTail {
    bytes::TCachedReader& f;
    uint64_t end;
    uint64_t nonZeroAt = 0;
    bool known = false;

    bool From(uint64_t from) {
        if (known && nonZeroAt >= from) return false;
        for (uint64_t p = from; p < end; ++p) {
            uint8_t c;
            if (!f.Read(p, &c, 1)) return false;
            if (c) {
                nonZeroAt = p;
                known = true;
                return false;
            }
        }
        return true;
    }
};

// The longest string name of the 32-bit form.
constexpr size_t kMaxName32 = 127;

// A type or name field of the 32-bit form: 0xFFFF and an ordinal, or
// UTF-16 up to its NUL. Returns false when it does not end inside the image
// or the name is too long.
bool ReadName32(bytes::TCachedReader& f, uint64_t end, uint64_t& at, TResName& out) {
    uint8_t b[2];
    if (at + 2 > end || !f.Read(at, b, 2)) return false;
    if (bytes::GetU16(b) == 0xFFFF) {
        if (at + 4 > end || !f.Read(at + 2, b, 2)) return false;
        out.Id = bytes::GetU16(b);
        at += 4;
        return true;
    }
    out.IsString = true;
    for (;;) {
        if (at + 2 > end || !f.Read(at, b, 2)) return false;
        at += 2;
        const char16_t c = char16_t(bytes::GetU16(b));
        if (!c) return true;
        if (out.Name.size() >= kMaxName32) return false;
        out.Name.push_back(c);
    }
}

// A type or name field of the 16-bit form: 0xFF and an ordinal, or a
// string of at most 255 characters ended by its NUL.
bool ReadName16(bytes::TCachedReader& f, uint64_t end, uint64_t& at, TResName& out) {
    uint8_t b[256];
    if (!f.Read(at, b, 1)) return false;
    if (b[0] == 0xFF) {
        if (!f.Read(at + 1, b, 2)) return false;
        out.Id = bytes::GetU16(b);
        at += 3;
        return true;
    }
    const uint64_t avail = end - at;
    const size_t n = size_t(avail < sizeof b ? avail : sizeof b);
    if (!f.Read(at, b, n)) return false;
    size_t len = 0;
    while (len < n && b[len] != 0) ++len;
    if (len == n) return false;  // no NUL within the longest name
    out.IsString = true;
    for (size_t i = 0; i < len; ++i) out.Name.push_back(char16_t(b[i]));
    at += len + 1;
    return true;
}

}  // namespace

TResWalk WalkRes32(bytes::TByteSource& src, uint64_t base, uint64_t size) {
    TResWalk out;
    if (!src.Holds(base, size)) return out;
    bytes::TCachedReader f(src);
    const uint64_t end = base + size;
    TZeroTail zeros{f, end};
    bool clean = true;  // no header was skipped
    uint64_t pos = base;
    for (bool first = true;; first = false) {
        if (pos >= end || (end - pos < 32 && zeros.From(pos))) {
            out.Complete = clean;
            break;
        }
        uint8_t h[8];
        if (end - pos < 32 || !f.Read(pos, h, 8)) break;
        const uint64_t dataSize = bytes::GetU32(h);
        const uint64_t headerSize = bytes::GetU32(h + 4);
        TResEntry e;
        uint64_t at = pos + 8;
        const bool typeRead = ReadName32(f, end, at, e.Type);
        if (typeRead && e.Type.IsString) {
            // A header whose own length is whole can be stepped over even
            // when its names cannot be read; it is kept if they can.
            if (headerSize < 32 || headerSize > end - pos) break;
            const uint64_t hend = pos + headerSize;
            uint64_t tail = at;
            const bool named = ReadName32(f, hend, tail, e.Name) && Align4(base, tail) + 16 <= hend;
            uint8_t t[4];
            if (named && f.Read(Align4(base, tail) + 4, t, 4)) {
                e.MemoryFlags = bytes::GetU16(t);
                e.Language = bytes::GetU16(t + 2);
                e.Offset = hend;
                e.Size = uint32_t(dataSize);
                out.Entries.push_back(std::move(e));
                if (out.Entries.size() > kMaxEntries) {
                    out.TooMany = true;
                    break;
                }
            } else {
                clean = false;
            }
            const uint64_t next = Align4(base, hend + dataSize);
            if (next > end) break;
            pos = next;
            continue;
        }
        if (!typeRead || !ReadName32(f, end, at, e.Name)) break;
        const uint64_t tail = Align4(base, at);
        uint8_t t[16];
        if (tail + 16 > end || !f.Read(tail, t, 16)) break;
        e.MemoryFlags = bytes::GetU16(t + 4);
        e.Language = bytes::GetU16(t + 6);
        if (e.Name.IsId()) {
            // Both ordinals: the data follows the fixed 32 bytes.
            e.Offset = tail + 16;
        } else {
            if (headerSize < 32 || headerSize > end - pos) break;
            e.Offset = pos + headerSize;
        }
        e.Size = uint32_t(dataSize);
        // The data lies where the entry says, whatever the header size
        // claims: an entry kept with data past the end stops the walk.
        const bool pastEnd = e.Offset + dataSize > end;
        const bool emptyLead = first && dataSize == 0 && e.Type.Id == 0;
        if (!emptyLead) out.Entries.push_back(std::move(e));
        if (out.Entries.size() > kMaxEntries) {
            out.TooMany = true;
            break;
        }
        if (pastEnd) break;
        // In 64 bits: no size can wrap the walk backwards.
        const uint64_t dataEnd = pos + headerSize + dataSize;
        const uint64_t next = Align4(base, dataEnd);
        if (dataEnd > end || next <= pos) break;
        if (next >= end) {
            out.Complete = clean;
            break;
        }
        pos = next;
    }
    return out;
}

TResWalk WalkRes16(bytes::TByteSource& src) {
    TResWalk out;
    bytes::TCachedReader f(src);
    const uint64_t end = src.Size();
    TZeroTail zeros{f, end};
    uint64_t pos = 0;
    for (;;) {
        if (pos >= end) {
            out.Complete = true;
            break;
        }
        uint8_t h[12];
        if (!f.Read(pos, h, 12)) {
            out.Complete = zeros.From(pos);
            break;
        }
        if (h[0] == 0 && zeros.From(pos)) {
            out.Complete = true;  // zero padding at the end
            break;
        }
        TResEntry e;
        uint64_t at = pos;
        uint8_t rest[6];
        if (!ReadName16(f, end, at, e.Type) || !ReadName16(f, end, at, e.Name) || !f.Read(at, rest, 6)) break;
        e.MemoryFlags = bytes::GetU16(rest);
        e.Size = bytes::GetU32(rest + 2);
        e.Offset = at + 6;
        const uint64_t next = e.Offset + e.Size;
        out.Entries.push_back(std::move(e));
        if (out.Entries.size() > kMaxEntries) {
            out.TooMany = true;
            break;
        }
        if (next > end) break;
        pos = next;
    }
    return out;
}

std::vector<TResEntry> CompleteEntries(TResWalk walk, const std::string& errorText) {
    if (walk.TooMany || walk.Entries.size() > kMaxEntries) throw EReadError(kTooManyResources);
    if (!walk.Complete) throw EReadError(errorText);
    return std::move(walk.Entries);
}

// --- any file ------------------------------------------------------------------

TFileWalk WalkFile(bytes::TByteSource& src, const std::string& errorText) {
    TFileWalk out;
    bytes::TPagedView f(&src, 0, src.Size(), errorText);
    if (f.Size() < 4) throw EReadError(errorText);
    uint8_t m[4];
    f.Copy(0, m, 4);
    if (m[0] == 'M' && m[1] == 'Z') {
        const uint64_t hdr = f.U32(0x3C);
        uint8_t sig[4];
        f.Copy(hdr, sig, 4);
        if (sig[0] == 'P' && sig[1] == 'E' && sig[2] == 0 && sig[3] == 0) {
            const TPeHeaders h = ReadPeHeaders(f, hdr);
            out.Kind = h.Is64 ? TFileKind::PE64 : TFileKind::PE32;
            if (h.ResourceRva == 0) return out;
            const TPeDirectory dir = WalkPeDirectory(f, h.RvaToOffset(h.ResourceRva, 16));
            out.Entries = PeEntries(f, dir, h);
        } else if (sig[0] == 'N' && sig[1] == 'E') {
            out.Kind = TFileKind::NE;
            const uint16_t rsrcRel = f.U16(hdr + 0x24), resnameRel = f.U16(hdr + 0x26);
            if (rsrcRel == resnameRel) return out;  // no resource table
            bytes::TCachedReader r(src);
            out.Entries = NeEntries(ReadNeTable(r, hdr + rsrcRel));
            if (out.Entries.size() > kMaxEntries) throw EReadError(kTooManyResources);
        } else {
            throw EReadError("not a Windows executable");
        }
    } else if (f.Size() >= 32 && f.U32(0) == 0 && f.U32(4) == 32 && f.U32(8) == 0xFFFF && f.U16(12) == 0xFFFF) {
        out.Kind = TFileKind::Res32;
        out.Entries = CompleteEntries(WalkRes32(src, 0, src.Size()), errorText);
    } else {
        out.Kind = TFileKind::Res16;
        out.Entries = CompleteEntries(WalkRes16(src), errorText);
        if (out.Entries.empty()) throw EReadError("no resources");
        for (const TResEntry& e : out.Entries)
            if ((e.Type.IsString && e.Type.Name.empty()) || (e.Name.IsString && e.Name.Name.empty()))
                throw EReadError("empty resource name");
    }
    return out;
}

}  // namespace resdir
