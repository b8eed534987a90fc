// TBmpResource, TIconResource, TCursorResource: entries that name a ".BMP",
// ".ICO" or ".CUR" file on disk, loaded by number or by name. Only the entry
// is stored; the file is read at each compile. The three kinds share the
// list, the database sections and the identifier lines, and differ in the
// binary resources they make: a bitmap is one RT_BITMAP; an icon or cursor
// file becomes one resource per image plus a group that lists them.
//
// An image file is read and checked whole before anything of it is written,
// so a file that does not hold what it claims leaves no trace in the output.
#pragma once

#include <cstdint>
#include <string>

#include "FileEntryList.h"
#include "ResKind.h"
#include "ResKindEnv.h"

struct TImageNode {
    TImageNode* Next = nullptr;
    TImageNode* Prev = nullptr;
    uint16_t Id = 0;
    std::string Name;  // the resource name when ByName is set
    std::string FileName;
    uint16_t Flags = 0;
    bool ByName = false;
};

// Add, Insert and Update take ByName as Extra.
class TImageResource : public TFileEntryList<TImageNode, bool, &TImageNode::ByName>, public TResKind {
  public:
    TResKindEnv Env;

    // TResKind.
    bool HasEntries() const override { return Count > 0; }
    void WriteSection(TResStream& S) const override;
    void ReadSection(uint32_t Tag, TResStream& S) override;
    void WriteConstLines(TResStream& S) const override;

    void ReadCurrentSection(TResStream& S);
    void ReadOldSection(TResStream& S);

  protected:
    struct TKindInfo {
        uint32_t Tag, OldTag;
        const char* Heading;
        const char* LineFormat;
    };
    TImageResource(const TKindInfo& Info, TResKindEnv Env) : Env(std::move(Env)), FInfo(Info) {}
    // The main resource's header: under Name when ByName is set, else Id.
    int64_t BeginMain(TResStream& S, const TImageNode* P, uint16_t Type, uint16_t Language, bool Is32) const;
    void EndMain(TResStream& S, const TImageNode* P, int64_t Head, bool Is32) const;
    // The file's bytes; the open error of a missing file propagates.
    std::vector<uint8_t> LoadFile(const TImageNode* P) const;

  private:
    TKindInfo FInfo;
};

class TBmpResource : public TImageResource {
  public:
    explicit TBmpResource(TResKindEnv Env = {});
    void WriteRes32(TResStream& S) override { Write(S, true); }
    void WriteRes16(TResStream& S) override { Write(S, false); }

  private:
    void Write(TResStream& S, bool Is32);
};

class TIconResource : public TImageResource {
  public:
    uint32_t ImageId = 0;  // number of the last image written by this compile

    explicit TIconResource(TResKindEnv Env = {});
    void WriteRes32(TResStream& S) override { Write(S, true); }
    void WriteRes16(TResStream& S) override { Write(S, false); }

  private:
    void Write(TResStream& S, bool Is32);
};

class TCursorResource : public TImageResource {
  public:
    uint32_t ImageId = 0;

    explicit TCursorResource(TResKindEnv Env = {});
    void WriteRes32(TResStream& S) override { Write(S, true); }
    void WriteRes16(TResStream& S) override { Write(S, false); }

  private:
    void Write(TResStream& S, bool Is32);
};
