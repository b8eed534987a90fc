// ELF dynamic symbol look-up; see ElfExports.h. Only little-endian images
// are read (the machines this runs on); a big-endian one is "no export".
// The section headers locate .dynsym and its string table; a library
// stripped of its section headers cannot be checked and is refused.
#include "winapi/ElfExports.h"

#include "bytes/ByteSource.h"

#include <elf.h>

#include <cstring>
#include <vector>

namespace winapi {

namespace {

// Symbol and string tables of real libraries are a few MiB at most.
constexpr uint64_t kTableCap = 64ull << 20;
constexpr uint64_t kMaxSections = 65536;

std::vector<uint8_t> Table(bytes::TByteSource& src, uint64_t Offset, uint64_t Length) {
    if (Length > kTableCap) throw EReadError("table larger than allowed");
    return src.ReadBlock(Offset, Length);
}

uint64_t Field(const std::vector<uint8_t>& b, uint64_t at, unsigned width) {
    if (at > b.size() || width > b.size() - at) throw EReadError("field beyond its table");
    uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v |= uint64_t(b[at + i]) << (8 * i);
    return v;
}

// The class, byte order and machine of this process: a library of any
// other cannot be loaded here, and the loader's message for one ("wrong
// ELF class", or a misleading "No such file or directory") helps no one.
constexpr uint8_t kOwnClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr uint8_t kOwnData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
#if defined(__x86_64__)
constexpr uint16_t kOwnMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kOwnMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t kOwnMachine = EM_386;
#elif defined(__arm__)
constexpr uint16_t kOwnMachine = EM_ARM;
#elif defined(__riscv)
constexpr uint16_t kOwnMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr uint16_t kOwnMachine = EM_PPC64;
#else
constexpr uint16_t kOwnMachine = EM_NONE;  // not known here: the loader tells
#endif

bool Exports(bytes::TByteSource& src, const std::string& Name) {
    uint8_t ident[EI_NIDENT];
    if (!src.ReadExact(0, ident, EI_NIDENT)) return false;
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return false;
    if (ident[EI_CLASS] != kOwnClass || ident[EI_DATA] != kOwnData) return false;
    if (ident[EI_DATA] != ELFDATA2LSB) return false;  // little-endian only
    const bool is64 = ident[EI_CLASS] == ELFCLASS64;
    const uint64_t ehsize = is64 ? 64 : 52;
    const std::vector<uint8_t> eh = Table(src, 0, ehsize);
    const uint16_t type = static_cast<uint16_t>(Field(eh, 16, 2));
    if (type != ET_DYN && type != ET_EXEC) return false;
    if (kOwnMachine != EM_NONE && Field(eh, 18, 2) != kOwnMachine) return false;
    const uint64_t shoff = is64 ? Field(eh, 40, 8) : Field(eh, 32, 4);
    const uint64_t shentsize = Field(eh, is64 ? 58 : 46, 2);
    const uint64_t shnum = Field(eh, is64 ? 60 : 48, 2);
    const uint64_t minEntry = is64 ? 64 : 40;
    if (shoff == 0 || shnum == 0 || shnum > kMaxSections || shentsize < minEntry) return false;
    const std::vector<uint8_t> sh = Table(src, shoff, shnum * shentsize);

    auto sectionField = [&](uint64_t index, unsigned at64, unsigned at32, bool wide) {
        const uint64_t base = index * shentsize;
        return is64 ? Field(sh, base + at64, wide ? 8 : 4) : Field(sh, base + at32, 4);
    };
    for (uint64_t i = 0; i < shnum; ++i) {
        if (sectionField(i, 4, 4, false) != SHT_DYNSYM) continue;
        const uint64_t symOff = sectionField(i, 24, 16, true);
        const uint64_t symSize = sectionField(i, 32, 20, true);
        const uint64_t link = sectionField(i, 40, 24, false);
        const uint64_t entSize = sectionField(i, 56, 36, true);
        const uint64_t minSym = is64 ? 24 : 16;
        if (entSize < minSym || link >= shnum) return false;
        const uint64_t strOff = sectionField(link, 24, 16, true);
        const uint64_t strSize = sectionField(link, 32, 20, true);
        const std::vector<uint8_t> syms = Table(src, symOff, symSize);
        const std::vector<uint8_t> strs = Table(src, strOff, strSize);
        const uint64_t count = symSize / entSize;
        for (uint64_t s = 1; s < count; ++s) {  // entry 0 is the null symbol
            const uint64_t base = s * entSize;
            const uint64_t nameAt = Field(syms, base, 4);
            const uint8_t info = static_cast<uint8_t>(Field(syms, base + (is64 ? 4 : 12), 1));
            const uint8_t other = static_cast<uint8_t>(Field(syms, base + (is64 ? 5 : 13), 1));
            const uint16_t shndx = static_cast<uint16_t>(Field(syms, base + (is64 ? 6 : 14), 2));
            const uint8_t bind = info >> 4;
            const uint8_t vis = other & 3;
            if (shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            if (vis != STV_DEFAULT && vis != STV_PROTECTED) continue;
            if (nameAt >= strs.size()) continue;
            const size_t left = strs.size() - nameAt;
            const auto* p = reinterpret_cast<const char*>(strs.data() + nameAt);
            const size_t len = strnlen(p, left);
            if (len == left) continue;  // name runs off the table
            if (len == Name.size() && std::memcmp(p, Name.data(), len) == 0) return true;
        }
        return false;
    }
    return false;
}

}  // namespace

bool ElfExportsSymbol(const std::string& Path, const std::string& Name) {
    try {
        std::unique_ptr<bytes::TFileSource> file = bytes::TFileSource::Open(Path);
        return file && Exports(*file, Name);
    } catch (const EReadError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ElfImageExportsSymbol(const uint8_t* Data, size_t Size, const std::string& Name) {
    try {
        bytes::TSpanSource image({Data, Size});
        return Exports(image, Name);
    } catch (const EReadError&) {
        return false;
    }
}

}  // namespace winapi
