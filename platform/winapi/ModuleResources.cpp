// Resource directories of PE, NE, .RES and our own ELF files; see
// ModuleResources.h. The walk only collects entries (type, name, language,
// place of the data); data is read later, bounded, on demand. A file the
// walker reads only in part is refused whole: a lookup must not answer from
// half a directory.
#include "winapi/ModuleResources.h"

#include "bytes/ByteSource.h"
#include "rtl/Ansi.h"

#include <cstring>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>

namespace winapi {

namespace {

// Lists the resources of a file and decodes strings and messages from them. ResourceImage::Open
// chooses between the ELF reader and the shared walker by the first four bytes, Find and FindFirst
// pick an entry, and Data then reads its bytes. LoadStr decodes a string block fetched by
// LoadResourceData, while the two message loaders pick a table and hand its bytes to
// MessageFromTable. Bad input raises EBadImage: ResourceImage lets it through, the loaders turn it
// into an empty or absent result. Each loader call opens the file afresh.
constexpr uint64_t kMaxResourceSize = 64u << 20;

// --- ELF ----------------------------------------------------------------------

// The resource image of our own binaries is a 32-bit .RES image in the
// section ".qvres"; the shared walker reads it there.
std::vector<ResourceEntry> ReadElf(bytes::TByteSource& src, bytes::TPagedView& f) {
    // Byte 4 is the ELF class (1 for 32-bit, 2 for 64-bit) and decides the field offsets below;
    // byte 5 is the byte order, and only 1, little-endian, is accepted.
    uint8_t cls = f.U8(4), data = f.U8(5);
    if (data != 1 || (cls != 1 && cls != 2)) throw EBadImage("unsupported ELF file");
    bool is64 = cls == 2;
    uint64_t shoff = is64 ? f.U64(0x28) : f.U32(0x20);
    uint16_t shentsize = f.U16(is64 ? 0x3A : 0x2E);
    uint16_t shnum = f.U16(is64 ? 0x3C : 0x30);
    uint16_t shstrndx = f.U16(is64 ? 0x3E : 0x32);
    // 64 and 40 are the section header sizes of the two classes. A larger stride is accepted, but
    // a smaller one would make the fields read below run into the next header.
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
        // The comparison takes 7 bytes, the terminating zero included, so a longer name that
        // merely starts the same does not match. Testing name against strSize first keeps the
        // subtraction from wrapping.
        if (name >= strSize || strSize - name < sizeof kName) continue;
        char buf[sizeof kName];
        f.Copy(strOff + name, buf, sizeof kName);
        if (std::memcmp(buf, kName, sizeof kName) != 0) continue;
        return resdir::CompleteEntries(resdir::WalkRes32(src, secOffset(sh), secSize(sh)), "bad resource image");
    }
    throw EBadImage("no resource section");
}

// Res16 leaves the switch for the final return, so each path yields a value.
ImageKind KindOf(resdir::TFileKind k) {
    switch (k) {
    case resdir::TFileKind::PE32:
        return ImageKind::PE32;
    case resdir::TFileKind::PE64:
        return ImageKind::PE64;
    case resdir::TFileKind::NE:
        return ImageKind::NE;
    case resdir::TFileKind::Res32:
        return ImageKind::Res32;
    case resdir::TFileKind::Res16:
        break;
    }
    return ImageKind::Res16;
}

}  // namespace

ResourceImage ResourceImage::Open(const std::string& path) {
    ResourceImage img;
    img.file_ = bytes::TFileSource::Open(path);
    if (!img.file_) throw EBadImage("cannot open " + path);
    const std::string error = "read beyond the end of the file";
    bytes::TPagedView f(img.file_.get(), 0, img.file_->Size(), error);
    // The signature below needs four bytes, so shorter files are refused first.
    if (f.Size() < 4) throw EBadImage("file too small");
    uint8_t m[4];
    f.Copy(0, m, 4);
    if (m[0] == 0x7F && m[1] == 'E' && m[2] == 'L' && m[3] == 'F') {
        img.kind_ = ImageKind::Elf;
        img.entries_ = ReadElf(*img.file_, f);
    } else {
        resdir::TFileWalk walk = resdir::WalkFile(*img.file_, error);
        img.kind_ = KindOf(walk.Kind);
        img.entries_ = std::move(walk.Entries);
    }
    return img;
}

// A neutral entry ends the search at once; the others are only remembered. Languages 0x407 then
// 0x409 give 0x409, while 0x407 then 0x40C give 0x407. The result points into entries_, so it must
// not outlive the image.
const ResourceEntry* ResourceImage::Find(uint16_t type, uint16_t id) const {
    const ResourceEntry *first = nullptr, *english = nullptr;
    for (const auto& e : entries_) {
        if (!e.Type.IsId() || e.Type.Id != type || !e.Name.IsId() || e.Name.Id != id) continue;
        if (e.Language == 0) return &e;
        if (!first) first = &e;
        if (!english && e.Language == 0x409) english = &e;
    }
    return english ? english : first;
}

const ResourceEntry* ResourceImage::FindFirst(uint16_t type) const {
    for (const auto& e : entries_)
        if (e.Type.IsId() && e.Type.Id == type) return &e;
    return nullptr;
}

std::vector<uint8_t> ResourceImage::Data(const ResourceEntry& entry) const {
    // The size comes from the file's directory, so it is capped at 64 MiB before a block of that
    // size is requested.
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
    // When the path cannot be resolved, the name found so far is returned unchanged.
    if (::realpath(name.c_str(), resolved)) name = resolved;
    return name;
}

// A missing entry and an unreadable file give the same nullopt; exceptions other than EBadImage
// pass through.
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
    // String 1000 is in block 1000 / 16 + 1 = 63, at slot 1000 % 16 = 8. The limit on id keeps the
    // block number at 4096 or less, so the cast loses nothing.
    auto data = LoadResourceData(file, RT_STRING, static_cast<uint16_t>(id / 16 + 1));
    if (!data) return {};
    bytes::TByteView b(data->data(), data->size());
    try {
        size_t pos = 0;
        // Each slot before the wanted one takes 2 bytes for its count and 2 per UTF-16 unit: a
        // three-letter text moves pos by 8, an empty slot by 2.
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

// Declared ahead because the loaders call it before its definition; the later unnamed namespace is
// the same one within this source.
std::optional<std::string> MessageFromTable(const std::vector<uint8_t>& table, uint32_t id);

// The message table a language asks for; see FormatModuleMessage.
const ResourceEntry* FindMessageTable(const ResourceImage& img, uint16_t language) {
    // The entry's name is not compared, so of several tables in one language only the first is
    // searched.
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

// Takes the first message table whatever its language and leaves the escapes in the text, unlike
// FormatModuleMessage.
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

// Copies the text in one pass, consuming two characters per escape: "50%% of %1%n" becomes "50% of
// %1" followed by CR LF.
std::string ApplyMessageEscapes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A percent sign at the very end has no partner and is copied as it is, which also keeps
        // the next read inside the text.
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
            // Both characters are kept; in %12 the 2 then follows as ordinary text, so the insert
            // survives whole.
            out.push_back('%');
            out.push_back(k);
            break;  // an insert, or an unknown escape
        }
    }
    return out;
}

namespace {

// The table starts with a block count, then 12-byte records of lowest id, highest id and offset.
// Entries of a block follow one another in id order without an index, so for id 102 in a block
// from 100 two entries are skipped by their lengths.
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
                // The length includes the entry's own 4-byte header. A smaller value is damage,
                // and zero would leave pos standing still.
                if (len < 4) return std::nullopt;
                pos += len;
            }
            uint16_t len = b.U16(pos), flags = b.U16(pos + 2);
            // Checked again for the wanted entry, since len - 4 below would otherwise be negative
            // and turn into a huge size.
            if (len < 4) return std::nullopt;
            const uint8_t* text = b.Span(pos + 4, len - 4).data();
            std::string out;
            // Bit 0 marks UTF-16 text, which is converted; otherwise the bytes are copied without
            // conversion.
            if (flags & 1) {
                std::u16string s;
                // An odd last byte is ignored: 5 bytes give two units. A zero unit ends the text
                // early, which drops padding.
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
    // Reached when no block covers the id or a read left the table; the caller cannot tell the two
    // apart.
    return std::nullopt;
}

}  // namespace

}  // namespace winapi
