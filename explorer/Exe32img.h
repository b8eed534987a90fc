// The reader of 32-bit and 64-bit PE executables: it checks the two
// signatures, finds the ".rsrc" section, has the shared walker read its
// resource directory and shows that as a tree of lists and items. The
// resource model reads the tree once and frees the image before it shows
// anything.
#pragma once

#include "bytes/ByteSource.h"
#include "resdir/ResDir.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace lanterix {

// Every read goes through the platform's bounded reader.
using namespace bytes;

// The most one resource may hold in memory: a larger one is refused with
// the read error when it is shown or saved, whatever the file declares.
constexpr uint64_t kMaxResourceBytes = 256ull << 20;

class EExe32Image : public std::runtime_error {
  public:
    explicit EExe32Image(const std::string& msg) : std::runtime_error(msg) {}
};

enum TResourceType : uint8_t {
    rtUnknown0,
    rtCursor,
    rtBitmap,
    rtIcon,
    rtMenu,
    rtDialog,
    rtString,
    rtFontDir,
    rtFont,
    rtAccelerators,
    rtRCData,
    rtMessageTable,
    rtGroupCursor,
    rtUnknown13,
    rtGroupIcon,
    rtUnknown15,
    rtVersion,
    rtForms,
    rtWave
};
// The element's name, such as "rtGroupIcon".
const char* ResourceTypeName(TResourceType t);

using TSectionHeader = resdir::TPeSection;

class TExe32Image;
class TResource32Item;

// One table of the walked directory: the types, the names of a type, or
// the languages of a name (level 0, 1, 2).
class TResource32List {
  public:
    // owner: the item above, or null for the root.
    TResource32List(TResource32Item* owner, TExe32Image* image, std::span<const resdir::TPeNode> nodes);
    int Count() const { return int(Items_.size()); }
    TResource32Item* Items(int i);
    uint8_t ResType() const { return ResType_; }

  private:
    std::vector<std::unique_ptr<TResource32Item>> Items_;
    TExe32Image* Image_;
    int Level_;
    uint8_t ResType_ = 0;
    friend class TResource32Item;
};

class TResource32Item {
  public:
    TResource32Item(TResource32List* owner, const resdir::TPeNode& node);
    std::string Name();
    bool IsList() const;
    TResource32List* List();
    TResource32Item* Items(int i) { return List()->Items(i); }
    uint64_t DataEntry();  // offset of the IMAGE_RESOURCE_DATA_ENTRY from RsrcBase
    uint32_t DataRVA();
    // The data, which must lie wholly inside the ".rsrc" section and hold
    // at most kMaxResourceBytes; read from the file on each call.
    std::vector<uint8_t> RawData();
    uint32_t Size();
    uint8_t ResType() const { return Owner_->ResType_; }
    uint32_t Id() const { return Node_.Field; }
    TExe32Image& Image() const { return *Owner_->Image_; }
    void AssignTo(QImage& Dest);
    void SaveToStream(TOutStream& Stream);

  private:
    const resdir::TPeNode* DataNode() const;
    std::unique_ptr<TResource32List> SubList_;
    const resdir::TPeNode& Node_;
    TResource32List* Owner_;
    friend class TResource32List;
};

class TExe32Image {
  public:
    // Opens the file; raises EExe32Image.
    explicit TExe32Image(const std::string& FileName);
    // Reads from an open source; FileName is only kept.
    TExe32Image(std::shared_ptr<TByteSource> source, const std::string& FileName);
    ~TExe32Image();

    bool FindSection(const std::string& Name, TSectionHeader& Header);
    TResource32List* Resources();

    const std::string& FileName() const { return FileName_; }
    uint32_t RsrcDelta() const { return RsrcDelta_; }
    uint32_t RsrcVirtualAddress() const { return RsrcVirtualAddress_; }
    // The ".rsrc" section, read in pages as the directory is walked and as
    // data is read.
    TPagedView& Rsrc() { return Rsrc_; }
    const resdir::TPeDirectory& Directory() const { return Directory_; }
    // The walked directory's entries as the explorer reads them, for the
    // items above and for the model, which reads the nodes without items.
    // A type (Type) with a number up to 16 is named by its element name.
    std::string EntryName(const resdir::TPeNode& Node, bool Type);
    // Whether the entry's table holds tables: a type, or a resource whose
    // first language leads on (too deep, or a loop), rather than data.
    bool EntryIsList(const resdir::TPeNode& Node) const;
    // The entry's data: its first language's, or, for a type whose first
    // entry is data, that entry's; null when it has none.
    const resdir::TPeNode* EntryData(const resdir::TPeNode& Node) const;
    TByteSource& Source() { return *Source_; }
    // Small reads at file offsets through one small window: the first bytes
    // of each resource's data, which mostly follow each other in the file.
    bool Peek(uint64_t FileOffset, void* Dest, size_t Count);
    // The file offset of a data entry's bytes through the ".rsrc" section's
    // mapping; raises the read error when they do not lie wholly inside it.
    uint64_t DataOffset(const resdir::TPeNode& Data) const;

  private:
    friend class TResource32Item;
    void Check();
    std::string FileName_;
    std::shared_ptr<TByteSource> Source_;
    uint64_t NtHeaders_ = 0;  // file offset of the PE signature
    resdir::TPeDirectory Directory_;
    std::unique_ptr<TResource32List> Root_;
    TPagedView Rsrc_;
    std::unique_ptr<TCachedReader> Peek_;
    uint32_t RsrcDelta_ = 0;
    uint32_t RsrcVirtualAddress_ = 0;
    // The ".rsrc" section alone, mapped as the shared walker maps addresses.
    resdir::TPeHeaders RsrcMapping_;
};

}  // namespace lanterix
