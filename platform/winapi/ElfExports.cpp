// ELF dynamic symbol look-up; see ElfExports.h. Only little-endian images
// are read (the machines this runs on); a big-endian one is "no export".
//
// The symbol is looked up as the loader's dlsym finds it, never through the
// section headers, which the loader ignores and a file can fake: the
// program headers give the dynamic segment (the last one, as the loader
// takes it, at its address in memory); its entries give the symbol table,
// the string table and the hash tables (later entries of a kind replacing
// earlier ones, as in the loader); the name is then hashed and followed
// through the GNU hash table when there is one, else through the SysV one.
// Addresses are turned into file offsets through the loadable segments,
// the last one whose pages hold the address deciding, as the last mapping
// wins in memory; a table that is not wholly in the file-backed part of
// that segment, or anything else not as the loader would read it, makes
// the answer "no export". Saying no where the loader would find the
// symbol costs a refused library; saying yes where it would not lets a
// library's initialisers run for nothing.
#include "winapi/ElfExports.h"

#include "bytes/ByteSource.h"

#include <elf.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace winapi {

namespace {

// Program header tables and dynamic segments of real libraries are small.
constexpr uint64_t kMaxHeaders = 4096;
constexpr uint64_t kMaxDynamic = 65536;
// The hash chains a look-up follows before it gives up.
constexpr uint64_t kMaxChain = 1u << 22;

[[noreturn]] void Bad() { throw EReadError("damaged dynamic table"); }

uint64_t Field(const std::vector<uint8_t>& b, uint64_t at, unsigned width) {
    if (at > b.size() || width > b.size() - at) Bad();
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

struct TSegment {
    uint64_t VAddr, MemSize, Offset, FileSize;
};

class TImage {
  public:
    TImage(bytes::TByteSource& src, bool is64) : FSrc(src), F64(is64) {
        const long page = ::sysconf(_SC_PAGESIZE);
        FPage = page > 0 ? uint64_t(page) : 4096;
    }
    std::vector<TSegment> Loads;

    // The file offset of [vaddr, vaddr + len) and how many bytes the
    // segment's file-backed part holds from there.
    uint64_t Locate(uint64_t vaddr, uint64_t len, uint64_t* avail = nullptr) const {
        const TSegment* seg = nullptr;
        for (const TSegment& s : Loads) {
            const uint64_t first = s.VAddr & ~(FPage - 1);
            if (s.MemSize > UINT64_MAX - s.VAddr - FPage) continue;
            const uint64_t end = (s.VAddr + s.MemSize + FPage - 1) & ~(FPage - 1);
            if (vaddr >= first && vaddr < end) seg = &s;
        }
        if (!seg || vaddr < seg->VAddr) Bad();
        const uint64_t into = vaddr - seg->VAddr;
        if (into > seg->FileSize || len > seg->FileSize - into) Bad();
        if (seg->Offset > UINT64_MAX - into) Bad();
        if (avail) *avail = seg->FileSize - into;
        return seg->Offset + into;
    }
    uint64_t Word(uint64_t vaddr, unsigned width) {
        uint8_t b[8] = {};
        if (!FSrc.ReadExact(Locate(vaddr, width), b, width)) Bad();
        uint64_t v = 0;
        for (unsigned i = 0; i < width; ++i) v |= uint64_t(b[i]) << (8 * i);
        return v;
    }
    uint32_t U32(uint64_t vaddr) { return uint32_t(Word(vaddr, 4)); }
    uint64_t Addr(uint64_t vaddr) { return Word(vaddr, F64 ? 8 : 4); }
    // Compares the NUL-terminated name at vaddr, within Limit bytes.
    bool NameIs(uint64_t vaddr, uint64_t limit, const std::string& name) {
        if (name.size() + 1 > limit) return false;
        std::vector<char> got(name.size() + 1);
        if (!FSrc.ReadExact(Locate(vaddr, got.size()), got.data(), got.size())) Bad();
        return got.back() == 0 && std::memcmp(got.data(), name.data(), name.size()) == 0;
    }

  private:
    bytes::TByteSource& FSrc;
    bool F64;
    uint64_t FPage = 4096;
};

uint32_t GnuHash(const std::string& s) {
    uint32_t h = 5381;
    for (unsigned char c : s) h = h * 33 + c;
    return h;
}

uint32_t SysvHash(const std::string& s) {
    uint32_t h = 0;
    for (unsigned char c : s) {
        h = (h << 4) + c;
        const uint32_t g = h & 0xf0000000u;
        if (g) h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

bool Exports(bytes::TByteSource& src, const std::string& Name) {
    uint8_t ident[EI_NIDENT];
    if (!src.ReadExact(0, ident, EI_NIDENT)) return false;
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return false;
    if (ident[EI_CLASS] != kOwnClass || ident[EI_DATA] != kOwnData) return false;
    if (ident[EI_DATA] != ELFDATA2LSB) return false;  // little-endian only
    if (Name.empty()) return false;
    const bool is64 = ident[EI_CLASS] == ELFCLASS64;
    const std::vector<uint8_t> eh = src.ReadBlock(0, is64 ? 64 : 52);
    const uint16_t type = static_cast<uint16_t>(Field(eh, 16, 2));
    if (type != ET_DYN && type != ET_EXEC) return false;
    if (kOwnMachine != EM_NONE && Field(eh, 18, 2) != kOwnMachine) return false;
    const uint64_t phoff = is64 ? Field(eh, 32, 8) : Field(eh, 28, 4);
    const uint64_t phentsize = Field(eh, is64 ? 54 : 42, 2);
    const uint64_t phnum = Field(eh, is64 ? 56 : 44, 2);
    if (phnum == 0 || phnum > kMaxHeaders || phentsize != (is64 ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr)))
        return false;
    const std::vector<uint8_t> ph = src.ReadBlock(phoff, phnum * phentsize);

    TImage image(src, is64);
    bool haveDynamic = false;
    uint64_t dynamic = 0;
    for (uint64_t i = 0; i < phnum; ++i) {
        const uint64_t b = i * phentsize;
        const uint32_t ptype = uint32_t(Field(ph, b, 4));
        const uint64_t offset = is64 ? Field(ph, b + 8, 8) : Field(ph, b + 4, 4);
        const uint64_t vaddr = is64 ? Field(ph, b + 16, 8) : Field(ph, b + 8, 4);
        const uint64_t filesz = is64 ? Field(ph, b + 32, 8) : Field(ph, b + 16, 4);
        const uint64_t memsz = is64 ? Field(ph, b + 40, 8) : Field(ph, b + 20, 4);
        if (ptype == PT_LOAD) {
            if (filesz > memsz || !src.Holds(offset, filesz)) return false;  // the loader refuses these
            image.Loads.push_back({vaddr, memsz, offset, filesz});
        } else if (ptype == PT_DYNAMIC) {
            haveDynamic = true;
            dynamic = vaddr;
        }
    }
    if (!haveDynamic) return false;

    // The dynamic entries up to DT_NULL.
    const unsigned word = is64 ? 8 : 4;
    uint64_t symtab = 0, strtab = 0, strsz = 0, hash = 0, gnuHash = 0, versym = 0;
    bool haveSymtab = false, haveStrtab = false, haveStrsz = false, haveHash = false, haveGnuHash = false,
         haveVersym = false;
    uint64_t avail = 0;
    image.Locate(dynamic, 2 * word, &avail);
    for (uint64_t i = 0;; ++i) {
        if (i >= kMaxDynamic || (i + 1) * 2 * word > avail) return false;
        const uint64_t at = dynamic + i * 2 * word;
        const uint64_t tag = image.Addr(at);
        const uint64_t val = image.Addr(at + word);
        if (tag == DT_NULL) break;
        switch (tag) {
        case DT_SYMTAB:
            symtab = val, haveSymtab = true;
            break;
        case DT_STRTAB:
            strtab = val, haveStrtab = true;
            break;
        case DT_STRSZ:
            strsz = val, haveStrsz = true;
            break;
        case DT_HASH:
            hash = val, haveHash = true;
            break;
        case DT_GNU_HASH:
            gnuHash = val, haveGnuHash = true;
            break;
        case DT_VERSYM:
            versym = val, haveVersym = true;
            break;
        default:
            break;
        }
    }
    if (!haveSymtab || !haveStrtab || !haveStrsz || (!haveHash && !haveGnuHash)) return false;

    const uint64_t symSize = is64 ? sizeof(Elf64_Sym) : sizeof(Elf32_Sym);
    // Whether symbol Index is Name, defined, global or weak, of a kind and
    // visibility dlsym returns, and not a hidden version.
    auto matches = [&](uint64_t index) {
        if (index > (UINT64_MAX - symtab) / symSize) Bad();
        const uint64_t sym = symtab + index * symSize;
        const uint32_t nameAt = image.U32(sym);
        const uint8_t info = uint8_t(image.Word(sym + (is64 ? 4 : 12), 1));
        const uint8_t other = uint8_t(image.Word(sym + (is64 ? 5 : 13), 1));
        const uint16_t shndx = uint16_t(image.Word(sym + (is64 ? 6 : 14), 2));
        const uint64_t value = is64 ? image.Word(sym + 8, 8) : image.Word(sym + 4, 4);
        const uint8_t bind = info >> 4, kind = info & 0xf, vis = other & 3;
        if (shndx == SHN_UNDEF || value == 0) return false;
        if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) return false;
        if (kind != STT_NOTYPE && kind != STT_OBJECT && kind != STT_FUNC && kind != STT_COMMON && kind != STT_GNU_IFUNC)
            return false;
        if (vis != STV_DEFAULT && vis != STV_PROTECTED) return false;
        if (nameAt >= strsz || !image.NameIs(strtab + nameAt, strsz - nameAt, Name)) return false;
        if (haveVersym) {
            if (index > (UINT64_MAX - versym) / 2) Bad();
            const uint16_t ver = uint16_t(image.Word(versym + index * 2, 2));
            if (ver & 0x8000) return false;  // a hidden version: not found by name alone
        }
        return true;
    };

    if (haveGnuHash) {
        const uint32_t nbuckets = image.U32(gnuHash);
        const uint32_t symoffset = image.U32(gnuHash + 4);
        const uint32_t bloomSize = image.U32(gnuHash + 8);
        const uint32_t bloomShift = image.U32(gnuHash + 12);
        if (nbuckets == 0 || bloomSize == 0 || (bloomSize & (bloomSize - 1)) != 0) return false;
        const uint32_t h = GnuHash(Name);
        const unsigned bits = word * 8;
        const uint64_t bloom = gnuHash + 16;
        const uint64_t mask = image.Addr(bloom + uint64_t((h / bits) & (bloomSize - 1)) * word);
        if (((mask >> (h % bits)) & (mask >> ((h >> bloomShift) % bits)) & 1) == 0) return false;
        const uint64_t buckets = bloom + uint64_t(bloomSize) * word;
        const uint64_t chain = buckets + uint64_t(nbuckets) * 4;
        uint64_t index = image.U32(buckets + uint64_t(h % nbuckets) * 4);
        if (index == 0) return false;
        if (index < symoffset) return false;  // before the hashed symbols: the loader reads garbage there
        for (uint64_t n = 0; n < kMaxChain; ++n, ++index) {
            const uint32_t entry = image.U32(chain + (index - symoffset) * 4);
            if (((entry ^ h) >> 1) == 0 && matches(index)) return true;
            if (entry & 1) return false;
        }
        return false;
    }
    const uint32_t nbucket = image.U32(hash);
    const uint32_t nchain = image.U32(hash + 4);
    if (nbucket == 0) return false;
    const uint64_t chain = hash + 8 + uint64_t(nbucket) * 4;
    uint64_t index = image.U32(hash + 8 + uint64_t(SysvHash(Name) % nbucket) * 4);
    for (uint64_t n = 0; index != STN_UNDEF; ++n) {
        if (n >= nchain || index >= nchain) return false;  // a loop, or off the table
        if (matches(index)) return true;
        index = image.U32(chain + index * 4);
    }
    return false;
}

bool Guarded(bytes::TByteSource& src, const std::string& Name) {
    try {
        return Exports(src, Name);
    } catch (const EReadError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

bool ElfExportsSymbol(const std::string& Path, const std::string& Name) {
    std::unique_ptr<bytes::TFileSource> file = bytes::TFileSource::Open(Path);
    return file && Guarded(*file, Name);
}

bool ElfFileExportsSymbol(int Fd, const std::string& Name) {
    std::unique_ptr<bytes::TFileSource> file = bytes::TFileSource::Borrow(Fd);
    return file && Guarded(*file, Name);
}

bool ElfImageExportsSymbol(const uint8_t* Data, size_t Size, const std::string& Name) {
    bytes::TSpanSource image({Data, Size});
    return Guarded(image, Name);
}

}  // namespace winapi
