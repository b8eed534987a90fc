// The explorer's resource model: one input file (a 16-bit NE or a 32/64-bit
// PE executable, or a 32-bit or 16-bit resource file) read into a sorted
// list of types, each with its resources. An item reads its bytes from the
// file on demand, renders them as a picture or as lines of text, and saves
// them in the file form that suits its type.
#pragma once

#include "bytes/ByteSource.h"
#include "NeImage.h"
#include "resdir/ResDir.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace lanterix {

class EExeImage : public std::runtime_error {
  public:
    explicit EExeImage(const std::string& msg) : std::runtime_error(msg) {}
};

class TExeImage;
class TResource32Item;
class TExe32Image;

// Run before an EExeImage is raised: the program hands the application's
// pending window messages over here, so the model needs no widgets.
using TPendingEvents = void (*)();
void SetPendingEventsHandler(TPendingEvents Handler);
// Handles pending events, then raises EExeImage with the text.
[[noreturn]] void RaiseExeImage(const std::string& Text);

// One entry of a resource file.
struct TResEntry {
    uint16_t Id = 0;  // ordinal name, or 0 for a string name
    std::string Name;
    uint16_t TypeId = 0;
    uint64_t DataOffset = 0;
    uint64_t DataSize = 0;
};

class TResourceItem;

struct TResourceChild {
    std::string Name;  // empty for PE input
    TResourceItem* Item = nullptr;
};

// Text lines, the string list a form or string block is rendered into.
using TStrings = std::vector<std::string>;

// A string block: the number of its first string and its 16 strings, empty
// where a string is empty or its count runs past the data.
struct TStringBlock {
    uint16_t First = 0;
    std::vector<std::string> Strings;
};

class TResourceItem {
  public:
    explicit TResourceItem(TExeImage* owner) : ExeImage(owner) {}

    std::string Name;
    uint64_t Offset = 0;  // file offset; 64-bit so that no shifted NE offset wraps
    uint64_t Size = 0;
    int32_t ResType = 0;  // 1 cursor, 2 bitmap, 3 icon, 6 string block, 16 version, 17 form
    std::vector<TResourceChild> Children;
    TExeImage* ExeImage;
    uint16_t RawId = 0;
    uint32_t Id = 0;
    bool Is32Bit = false;
    // False for PE data outside the ".rsrc" section: listed, never read.
    bool Mapped = true;

    // The item's bytes, read from the file. Offset and size are checked
    // against the file before anything is allocated; a size above
    // kMaxResourceBytes raises EExeImage "Read file".
    std::vector<uint8_t> ReadData() const;
    // The same checks, but only the first Count bytes are read.
    std::vector<uint8_t> ReadData(uint64_t Count) const;
    // Cursor, bitmap or icon as a picture; other types raise EExeImage
    // "Resource type is not compatible with TPicture".
    void AssignTo(QImage& Dest) const;
    // Form data as the lines of its text form; other types leave Dest alone.
    void AssignTo(TStrings& Dest) const;
    void SaveToStream(TOutStream& Stream) const;
    // The item's bytes read as a string block, 16-bit or UTF-16 by Is32Bit.
    TStringBlock ReadStringBlock() const;
    // Writes a new file, or replaces an old one only once the new one is whole.
    void SaveToFile(const std::string& FileName) const;

  private:
    TStringBlock ParseStringBlock(std::span<const uint8_t> bytes) const;
};

class TResourceList {
  public:
    struct TTypeEntry {
        std::string Name;
        TResourceItem* Item = nullptr;
    };

    explicit TResourceList(TExeImage* image) : ExeImage(image) {}

    int Count() const { return int(TypeList.size()); }
    TResourceItem* Items(int i) const { return TypeList.at(size_t(i)).Item; }
    // Index of the type's name in TypeList, added when new.
    int AddType(const std::string& Name);
    // A resource of the walked PE directory, or a type whose first entry
    // is data; ResType is its type's number (0 for a type named by a string).
    void AddPeItem(int Index, TExe32Image& Image, const resdir::TPeNode& Source, const std::string& Name,
                   uint8_t ResType);
    void AddNeItem(int Index, const TNeNameInfo& Source, const std::string& DisplayName, int32_t TypeNumber);
    void AddRes32Item(int Index, const TResEntry& Source, const std::string& DisplayName);
    void AddRes16Item(int Index, const TResEntry& Source, const std::string& DisplayName);

    // Sorted case-insensitively, without duplicates.
    std::vector<TTypeEntry> TypeList;
    uint16_t AlignShift = 0;
    TExeImage* ExeImage;

  private:
    TResourceItem* Add(int Index);
    void AddResItem(int Index, const TResEntry& Source, const std::string& DisplayName, bool Is32);
};

// Opens the input again whenever an item reads its data.
using TSourceOpener = std::function<std::shared_ptr<TByteSource>()>;

class TExeImage {
  public:
    // Reads the whole model; raises EExeImage or EExe32Image.
    explicit TExeImage(const std::string& FileName);
    // The same over another source of the file's bytes (tests, fuzzers).
    TExeImage(const std::string& FileName, TSourceOpener Opener);
    ~TExeImage();
    TExeImage(const TExeImage&) = delete;
    TExeImage& operator=(const TExeImage&) = delete;

    const std::string& FileName() const { return FileName_; }
    bool IsNe() const { return IsNe_; }
    bool IsResFile() const { return IsResFile_; }
    TResourceList* ResourceList() const { return ResourceList_.get(); }
    const TNeImage& NeImage() const { return NeImage_; }
    const std::vector<TResEntry>& ResEntries() const { return ResEntries_; }
    uint32_t RsrcDelta() const { return RsrcDelta_; }

    // A fresh reader of the file; raises EReadError when it cannot be opened.
    std::shared_ptr<TByteSource> OpenSource() const;
    // Items are owned here, as components of the image.
    TResourceItem* NewItem();

    // Whether a file name's extension marks a resource file.
    static bool IsResFileName(const std::string& FileName);

  private:
    void Create();
    void ReadPeResources(TExe32Image& Image);
    void ReadNeResources();
    void ReadRes32File();
    void ReadRes16File();
    void GroupResEntries(bool Is32);

    std::string FileName_;
    TSourceOpener Opener_;
    std::unique_ptr<TResourceList> ResourceList_;
    TNeImage NeImage_;
    bool IsNe_ = false;
    uint32_t RsrcDelta_ = 0;
    std::vector<TResEntry> ResEntries_;
    bool IsResFile_ = false;
    std::vector<std::unique_ptr<TResourceItem>> Owned_;
};

// Display name of a type number; "Unknown Type" for numbers without one.
std::string ResTypeName(int Number);
// Text of a reader result code; empty for codes without one.
std::string NeErrorText(int Code);
// The display name that NE and resource-file input give a type number.
std::string ResTypeDisplayName(int Number, uint16_t RawValue);

}  // namespace lanterix
