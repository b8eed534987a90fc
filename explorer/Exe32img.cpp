// PE reader. The headers are read with positioned reads, the ".rsrc"
// section's directory in pages as it is walked, a resource's data only when
// it is asked for; every directory, entry, name and data block is checked
// against that section before it is read. A structure outside it raises the
// read error "Read file" that the model reports, never a wild read.
#include "Exe32img.h"

#include "Ansi.h"
#include "ResImage.h"

#include <cstring>

namespace lanterix {

namespace {

const char* const kNames[] = {"rtUnknown0",  "rtCursor",       "rtBitmap",      "rtIcon",      "rtMenu",
                              "rtDialog",    "rtString",       "rtFontDir",     "rtFont",      "rtAccelerators",
                              "rtRCData",    "rtMessageTable", "rtGroupCursor", "rtUnknown13", "rtGroupIcon",
                              "rtUnknown15", "rtVersion",      "rtForms",       "rtWave"};
const char* const kReadFile = "Read file";

}  // namespace

const char* ResourceTypeName(TResourceType t) { return t <= rtWave ? kNames[t] : ""; }

// --- image -----------------------------------------------------------------

TExe32Image::TExe32Image(const std::string& FileName) : FileName_(FileName) {
    std::unique_ptr<TFileSource> f = TFileSource::Open(FileName);
    if (!f) throw EExe32Image("Couldn't open: " + FileName);
    Source_ = std::move(f);
    Check();
}

TExe32Image::TExe32Image(std::shared_ptr<TByteSource> source, const std::string& FileName)
    : FileName_(FileName), Source_(std::move(source)) {
    Check();
}

TExe32Image::~TExe32Image() = default;

void TExe32Image::Check() {
    uint8_t mz[2];
    if (!Source_->ReadExact(0, mz, 2) || GetU16(mz) != 0x5A4D) throw EExe32Image("unrecognized file format");
    uint8_t lfanew[4];
    uint8_t sig[4];
    if (!Source_->ReadExact(0x3C, lfanew, 4)) throw EExe32Image("Not a PE (WIN32 Executable) file");
    NtHeaders_ = GetU32(lfanew);
    // The signature, the file header and a 224-byte optional header.
    if (!Source_->Holds(NtHeaders_, 248) || !Source_->ReadExact(NtHeaders_, sig, 4) || GetU32(sig) != 0x00004550)
        throw EExe32Image("Not a PE (WIN32 Executable) file");
}

bool TExe32Image::Peek(uint64_t FileOffset, void* Dest, size_t Count) {
    if (!Peek_) Peek_ = std::make_unique<TCachedReader>(*Source_, 4096);
    return Peek_->Read(FileOffset, Dest, Count);
}

bool TExe32Image::FindSection(const std::string& Name, TSectionHeader& Header) {
    uint8_t fh[20];
    if (!Source_->ReadExact(NtHeaders_ + 4, fh, 20)) throw EReadError(kReadFile);
    const uint16_t count = GetU16(fh + 2);
    // The table follows the optional header, whose size the file header
    // gives: 224 bytes in a 32-bit image, 240 in a 64-bit one.
    const uint64_t table = NtHeaders_ + 24 + GetU16(fh + 16);
    TCachedReader f(*Source_);
    const std::string want = AnsiUpperCase(Name.substr(0, 8));
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t s[40];
        if (!f.Read(table + 40ull * i, s, 40)) throw EReadError(kReadFile);
        std::string name(reinterpret_cast<const char*>(s), 8);
        name.resize(strnlen(name.data(), 8));
        if (AnsiUpperCase(name) == want) {
            std::memcpy(Header.Name, s, 8);
            Header.VirtualSize = GetU32(s + 8);
            Header.VirtualAddress = GetU32(s + 12);
            Header.SizeOfRawData = GetU32(s + 16);
            Header.PointerToRawData = GetU32(s + 20);
            return true;
        }
    }
    return false;
}

TResource32List* TExe32Image::Resources() {
    if (Root_) return Root_.get();
    TSectionHeader h;
    if (!FindSection(".rsrc", h)) throw EExe32Image("No resources in this file.");
    RsrcDelta_ = h.VirtualAddress - h.PointerToRawData;
    RsrcVirtualAddress_ = h.VirtualAddress;
    // Only the section's own bytes, and never more than the file holds.
    const uint64_t start = h.PointerToRawData;
    const uint64_t fsize = Source_->Size();
    const uint64_t len = start >= fsize ? 0 : std::min<uint64_t>(h.SizeOfRawData, fsize - start);
    Rsrc_ = TPagedView(Source_.get(), start, len, kReadFile);
    Listed_.insert(0);
    Root_ = std::make_unique<TResource32List>(nullptr, this, 0);
    return Root_.get();
}

// --- lists -----------------------------------------------------------------

TResource32List::TResource32List(TResource32Item* owner, TExe32Image* image, uint64_t directory)
    : Directory_(directory), Image_(image), IsRoot_(owner == nullptr) {
    if (!owner)
        ResType_ = 0;
    else if (owner->Owner_->IsRoot_)
        // A type with a string name has no type number: the low byte of its
        // name's offset would pass it off as an icon or a string block.
        ResType_ = (owner->Id_ & 0x80000000u) ? 0 : uint8_t(owner->Id_);
    else
        ResType_ = owner->Owner_->ResType_;
}

void TResource32List::Build() {
    if (Items_) return;
    TPagedView& r = Image_->Rsrc();
    const uint64_t count = uint64_t(r.U16(Directory_ + 12)) + r.U16(Directory_ + 14);
    r.Need(Directory_ + 16, count * 8);
    std::vector<std::unique_ptr<TResource32Item>> items;
    items.reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i)
        items.push_back(std::make_unique<TResource32Item>(this, Directory_ + 16 + 8 * i));
    Items_ = std::move(items);
}

int TResource32List::Count() {
    Build();
    return int(Items_->size());
}

TResource32Item* TResource32List::Items(int i) {
    Build();
    if (i < 0 || size_t(i) >= Items_->size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
    return (*Items_)[size_t(i)].get();
}

// --- items -----------------------------------------------------------------

TResource32Item::TResource32Item(TResource32List* owner, uint64_t entry)
    : Entry_(entry), Id_(owner->Image_->Rsrc().U32(entry)), Owner_(owner) {}

uint64_t TResource32Item::SubDirectory() { return Owner_->Image_->Rsrc().U32(Entry_ + 4) & 0x7FFFFFFFu; }

bool TResource32Item::IsList() {
    const uint64_t d = SubDirectory();
    return (Owner_->Image_->Rsrc().U32(d + 16 + 4) & 0x80000000u) != 0;
}

TResource32List* TResource32Item::List() {
    if (!IsList()) throw EExe32Image("ResourceItem is not a list");
    if (!SubList_) {
        // A shared directory would multiply the items of a small file.
        if (!Owner_->Image_->Listed_.insert(SubDirectory()).second) throw EReadError(kReadFile);
        SubList_ = std::make_unique<TResource32List>(this, Owner_->Image_, SubDirectory());
    }
    return SubList_.get();
}

uint64_t TResource32Item::DataEntry() {
    // Only the first language of a resource is seen.
    const uint64_t d = SubDirectory();
    const uint64_t e = Owner_->Image_->Rsrc().U32(d + 16 + 4) & 0x7FFFFFFFu;
    Owner_->Image_->Rsrc().Need(e, 16);
    return e;
}

uint32_t TResource32Item::DataRVA() {
    if (IsList()) return uint32_t(SubDirectory());
    return Owner_->Image_->Rsrc().U32(DataEntry());
}

uint32_t TResource32Item::Size() {
    if (IsList()) return 0;
    return Owner_->Image_->Rsrc().U32(DataEntry() + 4);
}

std::vector<uint8_t> TResource32Item::RawData() {
    const int64_t at = int64_t(DataRVA()) - int64_t(Owner_->Image_->RsrcVirtualAddress());
    const uint32_t size = Size();
    if (at < 0 || size > kMaxResourceBytes) throw EReadError(kReadFile);
    return Owner_->Image_->Rsrc().Block(uint64_t(at), size);
}

std::string TResource32Item::Name() {
    if (Name_) return *Name_;
    if (Owner_->IsRoot_ && Id_ <= 16) {
        Name_ = ResourceTypeName(TResourceType(Id_)) + 2;
    } else if (Id_ & 0x80000000u) {
        TPagedView& r = Owner_->Image_->Rsrc();
        const uint64_t at = Id_ & 0x7FFFFFFFu;
        const uint64_t len = std::min<uint64_t>(r.U16(at), 127);
        uint8_t text[254];
        r.Copy(at + 2, text, size_t(len * 2));
        Name_ = WideToAnsi(std::span<const uint8_t>(text, size_t(len * 2)));
    } else {
        Name_ = std::to_string(int32_t(Id_));
    }
    return *Name_;
}

void TResource32Item::AssignTo(QImage& Dest) {
    const uint8_t t = ResType();
    if (t == rtCursor || t == rtIcon)
        Dest = IconFromResource(RawData(), t == rtIcon);
    else if (t == rtBitmap) {
        TMemoryOut m;
        SaveToStream(m);
        Dest = DecodeDib(std::span<const uint8_t>(m.bytes).subspan(14), false);
    } else
        throw EExe32Image("Resource type is not compatible with TPicture");
}

void TResource32Item::SaveToStream(TOutStream& Stream) {
    const uint8_t t = ResType();
    if (t == rtCursor || t == rtIcon)
        SaveIconFile(Stream, RawData(), t == rtIcon);
    else if (t == rtBitmap)
        SaveBitmapFile(Stream, RawData());
    else
        Stream.WriteBytes(RawData());
}

}  // namespace lanterix
