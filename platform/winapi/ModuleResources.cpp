// Resource directories of PE, NE, .RES and our own ELF files; see
// ModuleResources.h. Each reader only collects entries (type, name, language,
// place of the data); data is read later, bounded, on demand.
#include "winapi/ModuleResources.h"

#include "bytes/ByteSource.h"
#include "rtl/Ansi.h"

#include <cstring>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>

namespace winapi {

namespace {

// No real file holds more; a hostile directory that points back at itself
// many times stops here instead of growing without end.
constexpr size_t kMaxEntries = 65536;
constexpr uint64_t kMaxResourceSize = 64u << 20;

void AddEntry(std::vector<ResourceEntry>& out, ResourceEntry e) {
    if (out.size() >= kMaxEntries) throw EBadImage("too many resources");
    out.push_back(std::move(e));
}

// --- PE ---------------------------------------------------------------------

struct PeSection {
    uint32_t va, vsize, rawSize, rawPtr;
};

struct PeReader {
    bytes::TPagedView& f;
    std::vector<PeSection> sections;
    uint64_t rsrcBase = 0;  // file offset of the resource directory
    std::vector<ResourceEntry>& out;
    size_t visits = 0;

    uint64_t RvaToOffset(uint32_t rva, uint32_t length) const {
        for (const auto& s : sections) {
            uint64_t extent = std::max(s.vsize, s.rawSize);
            if (rva >= s.va && rva - uint64_t(s.va) < extent) {
                uint64_t delta = rva - uint64_t(s.va);
                if (delta + length > s.rawSize) throw EBadImage("resource data beyond its section");
                return uint64_t(s.rawPtr) + delta;
            }
        }
        throw EBadImage("address outside every section");
    }

    ResName ReadName(uint32_t field) {
        ResName n;
        if (field & 0x80000000u) {
            uint64_t at = rsrcBase + (field & 0x7FFFFFFFu);
            uint16_t len = f.U16(at);
            for (uint16_t i = 0; i < len; ++i) n.Name.push_back(static_cast<char16_t>(f.U16(at + 2 + 2 * i)));
            if (n.Name.empty()) n.Name = u"?";
        } else {
            n.Id = static_cast<uint16_t>(field);
        }
        return n;
    }

    // The directory is three levels deep (type, name, language); deeper
    // pointers are not followed, so a cycle cannot recurse.
    void Walk(uint32_t dirOffset, int level, ResourceEntry proto) {
        uint64_t dir = rsrcBase + dirOffset;
        uint32_t count = uint32_t(f.U16(dir + 12)) + f.U16(dir + 14);
        for (uint32_t i = 0; i < count; ++i) {
            if (++visits > 4 * kMaxEntries) throw EBadImage("resource directory too large");
            uint64_t e = dir + 16 + 8ull * i;
            uint32_t name = f.U32(e), target = f.U32(e + 4);
            ResourceEntry r = proto;
            if (level == 0)
                r.Type = ReadName(name);
            else if (level == 1)
                r.Name = ReadName(name);
            else
                r.Language = static_cast<uint16_t>(name);
            bool isDir = target & 0x80000000u;
            if (isDir) {
                if (level < 2) Walk(target & 0x7FFFFFFFu, level + 1, r);
                continue;
            }
            if (level == 0) continue;
            uint64_t data = rsrcBase + target;
            uint32_t rva = f.U32(data), size = f.U32(data + 4);
            r.Size = size;
            r.Offset = RvaToOffset(rva, size);
            AddEntry(out, std::move(r));
        }
    }
};

bool ReadPe(bytes::TPagedView& f, uint64_t pe, ImageKind& kind, std::vector<ResourceEntry>& out) {
    uint16_t nsections = f.U16(pe + 6);
    uint16_t optSize = f.U16(pe + 20);
    uint64_t opt = pe + 24;
    uint16_t magic = f.U16(opt);
    uint64_t dirs;
    uint32_t ndirs;
    if (magic == 0x10b) {
        kind = ImageKind::PE32;
        ndirs = f.U32(opt + 92);
        dirs = opt + 96;
    } else if (magic == 0x20b) {
        kind = ImageKind::PE64;
        ndirs = f.U32(opt + 108);
        dirs = opt + 112;
    } else {
        throw EBadImage("unknown optional header");
    }
    PeReader r{f, {}, 0, out, 0};
    uint64_t sect = opt + optSize;
    for (uint16_t i = 0; i < nsections; ++i) {
        uint64_t s = sect + 40ull * i;
        r.sections.push_back({f.U32(s + 12), f.U32(s + 8), f.U32(s + 16), f.U32(s + 20)});
    }
    if (ndirs <= 2 || dirs + 24 > opt + optSize) return true;  // no resource directory
    uint32_t rva = f.U32(dirs + 16), size = f.U32(dirs + 20);
    if (rva == 0 || size == 0) return true;
    r.rsrcBase = r.RvaToOffset(rva, 16);
    r.Walk(0, 0, {});
    return true;
}

// --- NE ---------------------------------------------------------------------

ResName NeName(bytes::TPagedView& f, uint64_t table, uint16_t field) {
    ResName n;
    if (field & 0x8000) {
        n.Id = field & 0x7FFF;
        return n;
    }
    uint64_t at = table + field;
    uint8_t len = f.U8(at);
    for (uint8_t i = 0; i < len; ++i) n.Name.push_back(static_cast<char16_t>(f.U8(at + 1 + i)));
    if (n.Name.empty()) n.Name = u"?";
    return n;
}

void ReadNe(bytes::TPagedView& f, uint64_t ne, std::vector<ResourceEntry>& out) {
    uint16_t rsrcRel = f.U16(ne + 0x24), resnameRel = f.U16(ne + 0x26);
    if (rsrcRel == resnameRel) return;  // no resource table
    uint64_t table = ne + rsrcRel;
    uint16_t shift = f.U16(table);
    if (shift > 24) throw EBadImage("bad alignment shift");
    uint64_t at = table + 2;
    // Each type entry moves `at` forward, and every read is bounded by the
    // file, so the loop ends.
    for (;;) {
        uint16_t typeId = f.U16(at);
        if (typeId == 0) break;
        uint16_t count = f.U16(at + 2);
        ResName type = NeName(f, table, typeId);
        at += 8;
        for (uint16_t i = 0; i < count; ++i, at += 12) {
            ResourceEntry e;
            e.Type = type;
            e.Offset = uint64_t(f.U16(at)) << shift;
            uint64_t size = uint64_t(f.U16(at + 2)) << shift;
            e.MemoryFlags = f.U16(at + 4);
            e.Name = NeName(f, table, f.U16(at + 6));
            if (size > 0xFFFFFFFFu) throw EBadImage("resource too large");
            e.Size = static_cast<uint32_t>(size);
            AddEntry(out, std::move(e));
        }
    }
}

// --- .RES ---------------------------------------------------------------------

// A 32-bit .RES image of `size` bytes at `base` (a file, or an ELF section).
void ReadRes32(bytes::TPagedView& f, uint64_t base, uint64_t size, std::vector<ResourceEntry>& out) {
    if (!f.Holds(base, size)) throw EBadImage("image beyond the end of the file");
    uint64_t end = base + size, pos = base;
    while (pos < end) {
        if (end - pos < 32) {
            // Trailing padding after the last entry.
            for (uint64_t p = pos; p < end; ++p)
                if (f.U8(p)) throw EBadImage("truncated resource header");
            break;
        }
        uint32_t dataSize = f.U32(pos), headerSize = f.U32(pos + 4);
        if (headerSize < 32 || headerSize > end - pos || dataSize > end - pos - headerSize)
            throw EBadImage("resource entry beyond the image");
        uint64_t hend = pos + headerSize, p = pos + 8;
        auto readName = [&](ResName& n) {
            if (p + 2 > hend) throw EBadImage("bad resource header");
            if (f.U16(p) == 0xFFFF) {
                if (p + 4 > hend) throw EBadImage("bad resource header");
                n.Id = f.U16(p + 2);
                p += 4;
                return;
            }
            for (;;) {
                if (p + 2 > hend) throw EBadImage("unterminated resource name");
                char16_t c = static_cast<char16_t>(f.U16(p));
                p += 2;
                if (!c) break;
                n.Name.push_back(c);
            }
            if (n.Name.empty()) n.Name = u"?";
        };
        ResourceEntry e;
        readName(e.Type);
        readName(e.Name);
        p = base + ((p - base + 3) & ~uint64_t(3));
        if (p + 16 > hend) throw EBadImage("bad resource header");
        e.MemoryFlags = f.U16(p + 4);
        e.Language = f.U16(p + 6);
        e.Offset = hend;
        e.Size = dataSize;
        bool emptyLead = dataSize == 0 && e.Type.IsId() && e.Type.Id == 0;
        if (!emptyLead) AddEntry(out, std::move(e));
        uint64_t next = hend + dataSize;
        pos = base + ((next - base + 3) & ~uint64_t(3));
    }
}

void ReadRes16(bytes::TPagedView& f, std::vector<ResourceEntry>& out) {
    uint64_t pos = 0, end = f.Size();
    auto readName = [&](ResName& n) {
        if (f.U8(pos) == 0xFF) {
            n.Id = f.U16(pos + 1);
            pos += 3;
            return;
        }
        std::string s;
        for (;;) {
            uint8_t c = f.U8(pos++);
            if (!c) break;
            if (s.size() >= 255) throw EBadImage("name too long");
            s.push_back(static_cast<char>(c));
        }
        if (s.empty()) throw EBadImage("empty resource name");
        for (unsigned char c : s) n.Name.push_back(c);
    };
    while (pos < end) {
        if (f.U8(pos) == 0) {
            // Zero padding at the end of the file.
            for (uint64_t p = pos; p < end; ++p)
                if (f.U8(p)) throw EBadImage("not a resource file");
            break;
        }
        ResourceEntry e;
        readName(e.Type);
        readName(e.Name);
        e.MemoryFlags = f.U16(pos);
        e.Size = f.U32(pos + 2);
        e.Offset = pos + 6;
        if (!f.Holds(e.Offset, e.Size)) throw EBadImage("resource data beyond the end of the file");
        pos = e.Offset + e.Size;
        AddEntry(out, std::move(e));
    }
    if (out.empty()) throw EBadImage("no resources");
}

// --- ELF ----------------------------------------------------------------------

// The resource image of our own binaries is a 32-bit .RES image in the
// section ".qvres".
bool ReadElf(bytes::TPagedView& f, std::vector<ResourceEntry>& out) {
    uint8_t cls = f.U8(4), data = f.U8(5);
    if (data != 1 || (cls != 1 && cls != 2)) throw EBadImage("unsupported ELF file");
    bool is64 = cls == 2;
    uint64_t shoff = is64 ? f.U64(0x28) : f.U32(0x20);
    uint16_t shentsize = f.U16(is64 ? 0x3A : 0x2E);
    uint16_t shnum = f.U16(is64 ? 0x3C : 0x30);
    uint16_t shstrndx = f.U16(is64 ? 0x3E : 0x32);
    if (shoff == 0 || shnum == 0 || shstrndx >= shnum || shentsize < (is64 ? 64 : 40))
        throw EBadImage("no section table");
    auto secOffset = [&](uint64_t sh) { return is64 ? f.U64(sh + 24) : f.U32(sh + 16); };
    auto secSize = [&](uint64_t sh) { return is64 ? f.U64(sh + 32) : f.U32(sh + 20); };
    uint64_t strsh = shoff + uint64_t(shstrndx) * shentsize;
    uint64_t strOff = secOffset(strsh), strSize = secSize(strsh);
    static const char kName[] = ".qvres";
    for (uint16_t i = 0; i < shnum; ++i) {
        uint64_t sh = shoff + uint64_t(i) * shentsize;
        uint32_t name = f.U32(sh);
        if (name >= strSize || strSize - name < sizeof kName) continue;
        char buf[sizeof kName];
        f.Copy(strOff + name, buf, sizeof kName);
        if (std::memcmp(buf, kName, sizeof kName) != 0) continue;
        ReadRes32(f, secOffset(sh), secSize(sh), out);
        return true;
    }
    throw EBadImage("no resource section");
}

}  // namespace

ResourceImage ResourceImage::Open(const std::string& path) {
    ResourceImage img;
    img.file_ = bytes::TFileSource::Open(path);
    if (!img.file_) throw EBadImage("cannot open " + path);
    bytes::TPagedView f(img.file_.get(), 0, img.file_->Size(), "read beyond the end of the file");
    if (f.Size() < 4) throw EBadImage("file too small");
    uint8_t m[4];
    f.Copy(0, m, 4);
    if (m[0] == 0x7F && m[1] == 'E' && m[2] == 'L' && m[3] == 'F') {
        img.kind_ = ImageKind::Elf;
        ReadElf(f, img.entries_);
    } else if (m[0] == 'M' && m[1] == 'Z') {
        uint64_t hdr = f.U32(0x3C);
        uint8_t sig[4];
        f.Copy(hdr, sig, 4);
        if (sig[0] == 'P' && sig[1] == 'E' && sig[2] == 0 && sig[3] == 0) {
            ReadPe(f, hdr, img.kind_, img.entries_);
        } else if (sig[0] == 'N' && sig[1] == 'E') {
            img.kind_ = ImageKind::NE;
            ReadNe(f, hdr, img.entries_);
        } else {
            throw EBadImage("not a Windows executable");
        }
    } else if (f.Size() >= 32 && f.U32(0) == 0 && f.U32(4) == 32 && f.U32(8) == 0xFFFF && f.U16(12) == 0xFFFF) {
        img.kind_ = ImageKind::Res32;
        ReadRes32(f, 0, f.Size(), img.entries_);
    } else {
        img.kind_ = ImageKind::Res16;
        ReadRes16(f, img.entries_);
    }
    return img;
}

const ResourceEntry* ResourceImage::Find(uint16_t type, uint16_t id) const {
    for (const auto& e : entries_)
        if (e.Type.IsId() && e.Type.Id == type && e.Name.IsId() && e.Name.Id == id) return &e;
    return nullptr;
}

const ResourceEntry* ResourceImage::FindFirst(uint16_t type) const {
    for (const auto& e : entries_)
        if (e.Type.IsId() && e.Type.Id == type) return &e;
    return nullptr;
}

std::vector<uint8_t> ResourceImage::Data(const ResourceEntry& entry) const {
    if (entry.Size > kMaxResourceSize) throw EBadImage("block larger than allowed");
    return file_->ReadBlock(entry.Offset, entry.Size);
}

std::string ModuleFileName(const void* addressInModule) {
    Dl_info info{};
    if (!dladdr(addressInModule, &info)) return {};
    std::string name = info.dli_fname ? info.dli_fname : "";
    // The main program may be reported by its bare argv[0].
    if (name.find('/') == std::string::npos) name = "/proc/self/exe";
    // A relative name holds only for the folder the process started in.
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved)) name = resolved;
    return name;
}

std::optional<std::vector<uint8_t>> LoadResourceData(const std::string& file, uint16_t type, uint16_t id) {
    try {
        ResourceImage img = ResourceImage::Open(file);
        const ResourceEntry* e = img.Find(type, id);
        if (!e) return std::nullopt;
        return img.Data(*e);
    } catch (const EBadImage&) {
        return std::nullopt;
    }
}

std::string LoadStr(const std::string& file, unsigned id) {
    // Strings stand in blocks of 16 under the name id / 16 + 1, each a
    // counted UTF-16 text.
    if (id > 0xFFFF) return {};
    auto data = LoadResourceData(file, RT_STRING, static_cast<uint16_t>(id / 16 + 1));
    if (!data) return {};
    bytes::TByteView b(data->data(), data->size());
    try {
        size_t pos = 0;
        for (unsigned i = 0; i < id % 16; ++i) pos += 2 + 2 * size_t(b.U16(pos));
        uint16_t len = b.U16(pos);
        std::u16string s;
        for (uint16_t i = 0; i < len; ++i) s.push_back(static_cast<char16_t>(b.U16(pos + 2 + 2 * i)));
        return Utf16ToAnsi(s);
    } catch (const EBadImage&) {
        return {};
    }
}

namespace {

std::optional<std::string> MessageFromTable(const std::vector<uint8_t>& table, uint32_t id);

// The message table a language asks for; see FormatModuleMessage.
const ResourceEntry* FindMessageTable(const ResourceImage& img, uint16_t language) {
    auto find = [&](uint16_t lang) -> const ResourceEntry* {
        for (const auto& e : img.Entries())
            if (e.Type.IsId() && e.Type.Id == RT_MESSAGETABLE && e.Language == lang) return &e;
        return nullptr;
    };
    if (language != 0) return find(language);
    if (auto e = find(0)) return e;
    if (auto e = find(0x409)) return e;
    return img.FindFirst(RT_MESSAGETABLE);
}

}  // namespace

std::optional<std::string> LoadMessage(const std::string& file, uint32_t id) {
    std::optional<std::vector<uint8_t>> data;
    try {
        ResourceImage img = ResourceImage::Open(file);
        const ResourceEntry* e = img.FindFirst(RT_MESSAGETABLE);
        if (!e) return std::nullopt;
        data = img.Data(*e);
    } catch (const EBadImage&) {
        return std::nullopt;
    }
    return MessageFromTable(*data, id);
}

std::optional<std::string> FormatModuleMessage(const std::string& file, uint32_t id, uint16_t language) {
    std::optional<std::vector<uint8_t>> data;
    try {
        ResourceImage img = ResourceImage::Open(file);
        const ResourceEntry* e = FindMessageTable(img, language);
        if (!e) return std::nullopt;
        data = img.Data(*e);
    } catch (const EBadImage&) {
        return std::nullopt;
    }
    auto text = MessageFromTable(*data, id);
    if (!text) return std::nullopt;
    return ApplyMessageEscapes(*text);
}

std::string ApplyMessageEscapes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '%' || i + 1 == text.size()) {
            out.push_back(c);
            continue;
        }
        char k = text[++i];
        switch (k) {
        case '0':
            return out;  // ends the text, with no line break after it
        case 'n':
            out += "\r\n";
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'b':
            out.push_back(' ');
            break;
        case '%':
        case '.':
        case '!':
        case ' ':
            out.push_back(k);
            break;
        default:
            out.push_back('%');
            out.push_back(k);
            break;  // an insert, or an unknown escape
        }
    }
    return out;
}

namespace {

std::optional<std::string> MessageFromTable(const std::vector<uint8_t>& table, uint32_t id) {
    const std::vector<uint8_t>* data = &table;
    bytes::TByteView b(data->data(), data->size());
    try {
        uint32_t blocks = b.U32(0);
        for (uint32_t i = 0; i < blocks; ++i) {
            size_t blk = 4 + 12 * size_t(i);
            uint32_t low = b.U32(blk), high = b.U32(blk + 4), offset = b.U32(blk + 8);
            if (id < low || id > high) continue;
            size_t pos = offset;
            for (uint32_t k = low; k < id; ++k) {
                uint16_t len = b.U16(pos);
                if (len < 4) return std::nullopt;
                pos += len;
            }
            uint16_t len = b.U16(pos), flags = b.U16(pos + 2);
            if (len < 4) return std::nullopt;
            const uint8_t* text = b.Span(pos + 4, len - 4).data();
            std::string out;
            if (flags & 1) {
                std::u16string s;
                for (size_t k = 0; k + 1 < size_t(len - 4); k += 2) {
                    char16_t c = static_cast<char16_t>(text[k] | text[k + 1] << 8);
                    if (!c) break;
                    s.push_back(c);
                }
                out = Utf16ToAnsi(s);
            } else {
                for (size_t k = 0; k < size_t(len - 4) && text[k]; ++k) out.push_back(static_cast<char>(text[k]));
            }
            return out;
        }
    } catch (const EBadImage&) {
    }
    return std::nullopt;
}

}  // namespace

}  // namespace winapi
