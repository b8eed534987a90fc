// PE reader. The headers are read with positioned reads, the ".rsrc"
// section's directory by the shared walker in pages, a resource's data only
// when it is asked for; every directory, entry, name and data block is
// checked against that section before it is read. A structure outside it
// raises the read error "Read file" that the model reports, never a wild
// read.
#include "Exe32img.h"

#include "ResImage.h"
#include "rtl/Ansi.h"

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
    const std::optional<TSectionHeader> h = resdir::FindPeSection(*Source_, NtHeaders_, Name, kReadFile);
    if (!h) return false;
    Header = *h;
    return true;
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
    RsrcMapping_.Sections = {h};
    Directory_ = resdir::WalkPeDirectory(Rsrc_, 0);
    Root_ = std::make_unique<TResource32List>(nullptr, this, Directory_.Types());
    return Root_.get();
}

uint64_t TExe32Image::DataOffset(const resdir::TPeNode& Data) const {
    // An address outside the section would otherwise pick other bytes of
    // the file (the headers, another section) as the resource's data; the
    // resource service refuses such a file through the same mapping.
    try {
        return RsrcMapping_.RvaToOffset(Data.Rva, Data.Size);
    } catch (const EReadError&) {
        throw EReadError(kReadFile);
    }
}

// --- lists -----------------------------------------------------------------

TResource32List::TResource32List(TResource32Item* owner, TExe32Image* image, std::span<const resdir::TPeNode> nodes)
    : Image_(image), Level_(owner ? owner->Owner_->Level_ + 1 : 0) {
    if (!owner)
        ResType_ = 0;
    else if (owner->Owner_->Level_ == 0)
        // A type with a string name has no type number: the low byte of its
        // name's offset would pass it off as an icon or a string block.
        ResType_ = (owner->Id() & 0x80000000u) ? 0 : uint8_t(owner->Id());
    else
        ResType_ = owner->Owner_->ResType_;
    Items_.reserve(nodes.size());
    for (const resdir::TPeNode& n : nodes) Items_.push_back(std::make_unique<TResource32Item>(this, n));
}

TResource32Item* TResource32List::Items(int i) {
    if (i < 0 || size_t(i) >= Items_.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
    return Items_[size_t(i)].get();
}

// --- items -----------------------------------------------------------------

TResource32Item::TResource32Item(TResource32List* owner, const resdir::TPeNode& node) : Node_(node), Owner_(owner) {}

std::string TExe32Image::EntryName(const resdir::TPeNode& Node, bool Type) {
    const uint32_t id = Node.Field;
    if (Type && id <= 16) return ResourceTypeName(TResourceType(id)) + 2;
    if (id & 0x80000000u) return Utf16ToAnsi(resdir::ReadPeName(Rsrc_, Directory_, Node, 127));
    return std::to_string(int32_t(id));
}

bool TExe32Image::EntryIsList(const resdir::TPeNode& Node) const {
    if (!Node.IsTable) return false;
    // The walker reads no table below the languages: one there is a list
    // that cannot be opened.
    if (!Node.Walked || Node.Count == 0) return true;
    return Directory_.Children(Node)[0].IsTable;
}

const resdir::TPeNode* TExe32Image::EntryData(const resdir::TPeNode& Node) const {
    if (!Node.IsTable) return Node.HasData ? &Node : nullptr;
    if (EntryIsList(Node)) return nullptr;
    // Only the first language of a resource is seen.
    return &Directory_.Children(Node)[0];
}

bool TResource32Item::IsList() const { return Owner_->Image_->EntryIsList(Node_); }

const resdir::TPeNode* TResource32Item::DataNode() const { return Owner_->Image_->EntryData(Node_); }

TResource32List* TResource32Item::List() {
    if (!IsList()) throw EExe32Image("ResourceItem is not a list");
    if (!Node_.Walked) throw EReadError(kReadFile);
    if (!SubList_)
        SubList_ = std::make_unique<TResource32List>(this, Owner_->Image_, Owner_->Image_->Directory().Children(Node_));
    return SubList_.get();
}

uint64_t TResource32Item::DataEntry() {
    const resdir::TPeNode* d = DataNode();
    if (!d) throw EReadError(kReadFile);
    return d->Target;
}

uint32_t TResource32Item::DataRVA() {
    if (IsList()) return Node_.Target;
    const resdir::TPeNode* d = DataNode();
    if (!d) throw EReadError(kReadFile);
    return d->Rva;
}

uint32_t TResource32Item::Size() {
    if (IsList()) return 0;
    const resdir::TPeNode* d = DataNode();
    if (!d) throw EReadError(kReadFile);
    return d->Size;
}

std::vector<uint8_t> TResource32Item::RawData() {
    const resdir::TPeNode* d = IsList() ? nullptr : DataNode();
    if (!d || d->Size > kMaxResourceBytes) throw EReadError(kReadFile);
    TExe32Image& image = *Owner_->Image_;
    const uint64_t at = image.DataOffset(*d) - image.RsrcMapping_.Sections[0].PointerToRawData;
    return image.Rsrc().Block(at, d->Size);
}

std::string TResource32Item::Name() { return Owner_->Image_->EntryName(Node_, Owner_->Level_ == 0); }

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
