// The resource model. The constructor tells the input's kind (resource
// file by extension and first bytes, else NE, else PE), reads it with the
// matching reader and groups its resources into types. Types are listed in
// name order; within a type, resources are ordered by a sort key that puts
// numbered resources by number before named ones. A type that ends up with
// no resource is never added, so the tree never gets an empty node.
#include "ResInfo.h"

#include "Exe32img.h"
#include "ExplorerStrings.h"
#include "FormText.h"
#include "ResImage.h"
#include "rtl/Ansi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace lanterix {

namespace {

// At least four upper-case hex digits, as "%.4X" gives them.
std::string Hex4(uint32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    char buf[8];
    int n = 0;
    do {
        buf[n++] = digits[v & 15];
        v >>= 4;
    } while (v);
    while (n < 4) buf[n++] = '0';
    return std::string(std::make_reverse_iterator(buf + n), std::make_reverse_iterator(buf));
}

// Whether the 4 bytes that e_lfanew names are the PE signature.
bool HasPeSignature(TByteSource& src, const TNeImage& ne) {
    uint8_t sig[4];
    return src.ReadExact(GetU32(ne.DosHeader + 0x3C), sig, 4) && GetU32(sig) == 0x00004550;
}

}  // namespace

// A sorted string list with objects. Duplicates are either dropped (the
// first one stays) or kept before their earlier equals, where a binary
// search for the first equal inserts them. Sorting once at the end gives
// that order in O(n log n) whatever order the keys come in.
template <class T>
class TSortList {
  public:
    explicit TSortList(bool acceptDuplicates) : accept_(acceptDuplicates) {}
    void Clear() {
        items_.clear();
        sorted_ = true;
    }
    bool Empty() const { return items_.empty(); }
    void Add(std::string key, T obj) {
        // Keys are folded once, so that sorting compares plain bytes.
        std::string folded = AnsiCompareKey(key);
        items_.push_back({std::move(key), std::move(folded), obj, items_.size()});
        sorted_ = false;
    }
    template <class F>
    void ForEach(F f) {
        if (!sorted_) {
            std::sort(items_.begin(), items_.end(), [this](const Entry& a, const Entry& b) {
                const int c = a.folded.compare(b.folded);
                if (c != 0) return c < 0;
                return accept_ ? a.seq > b.seq : a.seq < b.seq;
            });
            if (!accept_) {
                auto last = std::unique(items_.begin(), items_.end(),
                                        [](const Entry& a, const Entry& b) { return a.folded == b.folded; });
                items_.erase(last, items_.end());
            }
            sorted_ = true;
        }
        for (const Entry& e : items_) f(e.key, e.obj);
    }

  private:
    struct Entry {
        std::string key;
        std::string folded;
        T obj;
        size_t seq;
    };
    bool accept_;
    bool sorted_ = true;
    std::vector<Entry> items_;
};

namespace {
TPendingEvents gPendingEvents = nullptr;
}

void SetPendingEventsHandler(TPendingEvents Handler) { gPendingEvents = Handler; }

void RaiseExeImage(const std::string& Text) {
    if (gPendingEvents) gPendingEvents();
    throw EExeImage(Text);
}

std::string ResTypeName(int Number) {
    switch (Number) {
    case 1:
        return "CURSOR";
    case 2:
        return "BITMAP";
    case 3:
        return "ICON";
    case 4:
        return "MENU";
    case 5:
        return "DIALOG";
    case 6:
        return "STRINGS";
    case 7:
        return "FONTDIR";
    case 8:
        return "FONT";
    case 9:
        return "ACCELERATOR";
    case 10:
        return "RCDATA";
    case 11:
        return "MESSAGE TABLE";
    case 12:
        return "GROUP CURSOR";
    case 14:
        return "GROUP ICON";
    case 15:
        return "NAME TABLE";
    case 16:
        return "VERSION";
    case 256:
        return "POP-UP HELP";
    default:
        return "Unknown Type";
    }
}

std::string ResTypeDisplayName(int Number, uint16_t RawValue) {
    if (Number == 0 || Number == 13 || (Number > 16 && Number != 256)) return "Unknown Type: 0x" + Hex4(RawValue);
    return ResTypeName(Number);
}

std::string NeErrorText(int Code) {
    if (Code <= -1 && Code >= -6) return LoadStr(sOpeningFile - 1 - Code);
    return "";
}

// --- list ------------------------------------------------------------------

int TResourceList::AddType(const std::string& Name) {
    size_t lo = 0, hi = TypeList.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const int c = AnsiCompareText(TypeList[mid].Name, Name);
        if (c == 0) return int(mid);
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    TypeList.insert(TypeList.begin() + std::ptrdiff_t(lo), TTypeEntry{Name, nullptr});
    return int(lo);
}

TResourceItem* TResourceList::Add(int Index) {
    TTypeEntry& t = TypeList.at(size_t(Index));
    TResourceItem* item = ExeImage->NewItem();
    if (!t.Item)
        t.Item = item;
    else
        t.Item->Children.push_back({std::string(), item});
    return item;
}

void TResourceList::AddPeItem(int Index, TExe32Image& Image, const resdir::TPeNode& Source, const std::string& Name,
                              uint8_t ResType) {
    const resdir::TPeNode* data = Image.EntryData(Source);
    TResourceItem* item = Add(Index);
    item->Name = Name;
    item->Size = data->Size;
    item->ResType = ResType & 0x7F;
    // Data outside the ".rsrc" section is listed at the offset the
    // section's delta gives, but it is not read: those bytes belong to the
    // headers or to another section.
    try {
        item->Offset = Image.DataOffset(*data);
    } catch (const EReadError&) {
        item->Offset = uint32_t(data->Rva - Image.RsrcDelta());
        item->Mapped = false;
    }
    if (item->Mapped && item->Size >= 4) {
        uint8_t sig[4];
        if (Image.Peek(item->Offset, sig, 4) && std::memcmp(sig, "TPF0", 4) == 0) item->ResType = 17;
    }
    item->RawId = 0;
    item->Id = Source.Field;
    item->Is32Bit = true;
}

void TResourceList::AddNeItem(int Index, const TNeNameInfo& Source, const std::string& DisplayName,
                              int32_t TypeNumber) {
    TResourceItem* type = TypeList.at(size_t(Index)).Item;
    TResourceItem* item = Add(Index);
    if (type) type->Children.back().Name = DisplayName;
    item->Name = DisplayName;
    // A shift beyond 31 puts the data outside any file: reading it fails.
    if (AlignShift > 31) {
        item->Offset = UINT64_MAX;
        item->Size = UINT64_MAX;
    } else {
        item->Offset = uint64_t(Source.Offset) << AlignShift;
        item->Size = uint64_t(Source.Length) << AlignShift;
    }
    item->ResType = type ? type->ResType : TypeNumber;
    item->RawId = Source.Id;
    item->Id = 0;
    item->Is32Bit = false;
}

void TResourceList::AddRes32Item(int Index, const TResEntry& Source, const std::string& DisplayName) {
    AddResItem(Index, Source, DisplayName, true);
}

void TResourceList::AddRes16Item(int Index, const TResEntry& Source, const std::string& DisplayName) {
    AddResItem(Index, Source, DisplayName, false);
}

void TResourceList::AddResItem(int Index, const TResEntry& Source, const std::string& DisplayName, bool Is32) {
    TResourceItem* type = TypeList.at(size_t(Index)).Item;
    TResourceItem* item = Add(Index);
    if (type) type->Children.back().Name = DisplayName;
    item->Name = DisplayName;
    item->Offset = Source.DataOffset;
    item->Size = Source.DataSize;
    item->ResType = type ? type->ResType : Source.TypeId;
    item->RawId = Source.Id;
    item->Id = Is32 ? Source.Id : 0;
    item->Is32Bit = Is32;
}

// --- image -----------------------------------------------------------------

TExeImage::TExeImage(const std::string& FileName) : TExeImage(FileName, nullptr) {}

TExeImage::TExeImage(const std::string& FileName, TSourceOpener Opener)
    : FileName_(FileName), Opener_(std::move(Opener)) {
    if (!Opener_) {
        Opener_ = [name = FileName_]() -> std::shared_ptr<TByteSource> { return TFileSource::Open(name); };
    }
    try {
        Create();
    } catch (const EReadError& e) {
        RaiseExeImage(e.what());
    } catch (const std::bad_alloc&) {
        RaiseExeImage(NeErrorText(neNoMemory));
    }
}

TExeImage::~TExeImage() = default;

std::shared_ptr<TByteSource> TExeImage::OpenSource() const {
    std::shared_ptr<TByteSource> s = Opener_();
    if (!s) throw EReadError("Cannot open file " + FileName_);
    return s;
}

TResourceItem* TExeImage::NewItem() {
    Owned_.push_back(std::make_unique<TResourceItem>(this));
    return Owned_.back().get();
}

bool TExeImage::IsResFileName(const std::string& FileName) {
    const size_t slash = FileName.rfind('/');
    const size_t dot = FileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string ext = AnsiUpperCase(FileName.substr(dot));
    return std::strstr(LoadStr(sResFileExts), ext.c_str()) != nullptr;
}

void TExeImage::Create() {
    if (IsResFileName(FileName_)) {
        IsResFile_ = true;
        // A resource file is opened as a plain stream: failing to open it
        // is the stream's error, not one of the executable reader's codes.
        // Bytes a short file lacks stay 0, so a 16-bit file cut off inside
        // its first header is still told by its bytes 0 and 4.
        uint8_t head[12] = {};
        size_t got;
        {
            std::shared_ptr<TByteSource> src = OpenSource();
            got = src->ReadAt(0, head, 12);
        }
        const bool is32 = got == 12 && GetU32(head) == 0 && GetU32(head + 4) == 0x20 && GetU16(head + 8) == 0xFFFF &&
                          GetU16(head + 10) == 0;
        const bool is16 = !is32 && head[0] == 0xFF && GetU16(head + 4) != 0;
        if (!is32 && !is16) RaiseExeImage(NeErrorText(-6));
        ResourceList_ = std::make_unique<TResourceList>(this);
        if (is32)
            ReadRes32File();
        else
            ReadRes16File();
        return;
    }
    std::shared_ptr<TByteSource> src = Opener_();
    int code = src ? ReadNeImage(*src, FileName_, NeImage_) : neOpenFailed;
    if (code == neOk && NeImage_.NeSignature() == 0 && HasPeSignature(*src, NeImage_)) {
        // The relocation-table offset tells old DOS programs from new
        // executables only to 16-bit loaders; a PE is loaded whatever it
        // says, so one with "PE" at e_lfanew is read as a PE, not as a DOS
        // program without resources.
        FreeNeImage(NeImage_);
        NeImage_ = TNeImage();
        code = neNotNe;
    }
    if (code < 0 && code != neNotNe) RaiseExeImage(NeErrorText(code));
    if (code == neNotNe) {
        // The PE image lives only while the model is built.
        TExe32Image pe(src, FileName_);
        IsNe_ = false;
        pe.Resources();
        RsrcDelta_ = pe.RsrcDelta();
        ResourceList_ = std::make_unique<TResourceList>(this);
        ReadPeResources(pe);
        return;
    }
    IsNe_ = true;
    ResourceList_ = std::make_unique<TResourceList>(this);
    ReadNeResources();
}

void TExeImage::ReadPeResources(TExe32Image& pe) {
    // The walked directory is read as it stands, without the raw tree's
    // items: a file of thousands of resources needs no object for each.
    pe.Resources();
    const resdir::TPeDirectory& dir = pe.Directory();
    TSortList<const resdir::TPeNode*> sort(true);
    for (const resdir::TPeNode& type : dir.Types()) {
        sort.Clear();
        const std::string typeName = pe.EntryName(type, true);
        std::string name = AnsiUpperCase(typeName);
        if (name == "STRING") name = "STRINGS";
        if (pe.EntryIsList(type)) {
            for (const resdir::TPeNode& child : dir.Children(type)) {
                // A resource's directory holds its languages' data entries;
                // one that holds directories again (a loop back up the tree,
                // or a level too deep) names no data and is left out.
                if (pe.EntryIsList(child)) continue;
                sort.Add("0x" + Hex4(child.Field) + " - " + pe.EntryName(child, false), &child);
            }
        } else if (pe.EntryData(type)) {
            sort.Add(typeName, &type);
        }
        if (sort.Empty()) continue;
        const int index = ResourceList_->AddType(name);
        // A type with a string name has no type number: the low byte of its
        // name's offset would pass it off as an icon or a string block.
        const uint8_t number = (type.Field & 0x80000000u) ? 0 : uint8_t(type.Field);
        sort.ForEach([&](const std::string&, const resdir::TPeNode* n) {
            if (n == &type)
                ResourceList_->AddPeItem(index, pe, type, typeName, 0);
            else
                ResourceList_->AddPeItem(index, pe, *n, pe.EntryName(*n, false), number);
        });
    }
}

void TExeImage::ReadNeResources() {
    ResourceList_->AlignShift = NeImage_.AlignShift;
    TSortList<const TNeNameInfo*> sort(false);
    for (const TNeTypeInfo& t : NeImage_.Types) {
        sort.Clear();
        int number = 0;
        std::string name;
        if (t.TypeId & 0x8000) {
            number = t.TypeId & 0x7FFF;
            name = ResTypeDisplayName(number, t.TypeId);
        } else {
            name = t.TypeName.value_or(std::string());
        }
        for (const TNeNameInfo& n : t.Names) {
            std::string key;
            if (n.Id & 0x8000)
                key = "0x" + Hex4(n.Id) + std::to_string(n.Id & 0x7FFF);
            else
                key = n.Name.value_or(std::string());
            if (!key.empty()) sort.Add(std::move(key), &n);
        }
        if (sort.Empty()) continue;
        const int index = ResourceList_->AddType(name);
        sort.ForEach([&](const std::string& key, const TNeNameInfo* n) {
            ResourceList_->AddNeItem(index, *n, (n->Id & 0x8000) ? key.substr(6) : key, number);
        });
    }
}

void TExeImage::GroupResEntries(bool Is32) {
    TSortList<const TResEntry*> sort(true);
    size_t i = 0;
    while (i < ResEntries_.size()) {
        const uint16_t type = ResEntries_[i].TypeId;
        size_t j = i;
        sort.Clear();
        for (; j < ResEntries_.size() && ResEntries_[j].TypeId == type; ++j) {
            const TResEntry& e = ResEntries_[j];
            if (e.Id & 0x8000)
                sort.Add("0x" + Hex4(e.Id) + std::to_string(e.Id & 0x7FFF), &e);
            else if (!e.Name.empty())
                sort.Add(e.Name, &e);
        }
        i = j;
        if (sort.Empty()) continue;
        const int index = ResourceList_->AddType(ResTypeDisplayName(type, type));
        sort.ForEach([&](const std::string& key, const TResEntry* e) {
            if (Is32)
                ResourceList_->AddRes32Item(index, *e, key);
            else
                ResourceList_->AddRes16Item(index, *e, key);
        });
    }
}

// --- items -----------------------------------------------------------------

std::vector<uint8_t> TResourceItem::ReadData() const { return ReadData(Size); }

std::vector<uint8_t> TResourceItem::ReadData(uint64_t Count) const {
    // Nothing is allocated for data the file lacks, and whatever the file
    // holds, one resource never takes more memory than the cap.
    if (!Mapped) throw EReadError();
    std::shared_ptr<TByteSource> src = ExeImage->OpenSource();
    if (!src->Holds(Offset, Size)) throw EReadError();
    if (Size > kMaxResourceBytes) RaiseExeImage(NeErrorText(neShortRead));
    return src->ReadBlock(Offset, std::min(Count, Size));
}

void TResourceItem::AssignTo(QImage& Dest) const {
    if (ResType == 1 || ResType == 3) {
        const std::vector<uint8_t> data = ReadData();
        Dest = IconFromResource(data, ResType == 3);
    } else if (ResType == 2) {
        const std::vector<uint8_t> data = ReadData();
        Dest = DecodeDib(data, false);
    } else {
        RaiseExeImage(LoadStr(sNotPictureType));
    }
}

void TResourceItem::AssignTo(TStrings& Dest) const {
    if (ResType != 17) return;
    const std::vector<uint8_t> data = ReadData();
    Dest = FormText(data);
}

TStringBlock TResourceItem::ParseStringBlock(std::span<const uint8_t> bytes) const {
    TStringBlock block;
    // Block 1 starts at number 0; the product is a 16-bit value.
    block.First = Is32Bit ? uint16_t(((Id - 1) & 0xFFFF) * 16) : uint16_t(((RawId - 1) & 0x7FFF) * 16);
    block.Strings.resize(16);
    const TByteView d(bytes);
    uint64_t p = 0;
    // A count that runs past the data ends the block quietly.
    for (std::string& text : block.Strings) {
        if (Is32Bit) {
            if (!d.Holds(p, 2) || !d.Holds(p + 2, uint64_t(d.U16(p)) * 2)) break;
            const uint64_t n = d.U16(p);
            text = Utf16ToAnsi(TByteCursor(d.Span(p + 2, n * 2)).Utf16(n));
            p += 2 + n * 2;
        } else {
            if (!d.Holds(p, 1) || !d.Holds(p + 1, d.U8(p))) break;
            const uint64_t n = d.U8(p);
            auto s = d.Span(p + 1, n);
            text.assign(s.begin(), s.end());
            p += 1 + n;
        }
    }
    return block;
}

TStringBlock TResourceItem::ReadStringBlock() const {
    // Sixteen strings at their longest; bytes beyond them are never used.
    const uint64_t longest = Is32Bit ? 16 * (2 + 2 * 0xFFFFull) : 16 * (1 + 0xFFull);
    const std::vector<uint8_t> data = ReadData(longest);
    return ParseStringBlock(data);
}

void TResourceItem::SaveToStream(TOutStream& Stream) const {
    if (ResType == 6) {
        const TStringBlock block = ReadStringBlock();
        for (int i = 0; i < 16; ++i)
            if (!block.Strings[size_t(i)].empty())
                Stream.WriteStr(std::to_string(block.First + i) + "," + block.Strings[size_t(i)] + "\r\n");
        return;
    }
    const std::vector<uint8_t> data = ReadData();
    switch (ResType) {
    case 1:
    case 3:
        SaveIconFile(Stream, data, ResType == 3);
        break;
    case 2:
        SaveBitmapFile(Stream, data);
        break;
    case 17: {
        std::string name = AnsiUpperCase(Name.substr(0, 63));
        Stream.WriteU8(0xFF);
        Stream.WriteU16(10);
        Stream.Write(name.c_str(), name.size() + 1);
        Stream.WriteU16(0x1030);
        Stream.WriteU32(uint32_t(Size));
        Stream.WriteBytes(data);
        break;
    }
    default:
        Stream.WriteBytes(data);
        break;
    }
}

void TResourceItem::SaveToFile(const std::string& FileName) const {
    TFileOut out(FileName);
    SaveToStream(out);
    out.Commit();
}

}  // namespace lanterix
