// Bitmaps, icons and cursors; see ResImage.h.
#include "ResImage.h"

#include "ResIdent.h"
#include "ResImageFile.h"
#include "ResKindFiles.h"
#include "ResOptions.h"
#include "ResStream.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

// ---------------------------------------------------------------- database

void TImageResource::WriteSection(TResStream& S) const { WriteEntries(S, FInfo.Tag); }

void TImageResource::ReadCurrentSection(TResStream& S) { ReadEntries(S); }

void TImageResource::ReadOldSection(TResStream& S) { ReadOldEntries(S, (FInfo.Tag & 0xFF00) | 0xFF, false); }

void TImageResource::ReadSection(uint32_t Tag, TResStream& S) {
    if (Tag == FInfo.Tag)
        ReadCurrentSection(S);
    else if (Tag == FInfo.OldTag)
        ReadOldSection(S);
    else
        throw EResFormat("Unknown section");
}

void TImageResource::WriteConstLines(TResStream& S) const {
    if (Count == 0) return;
    TUnitIdentScope Scope;
    S.WriteLine(FInfo.Heading);
    S.WriteLine("");
    for (TImageNode* P = First; P; P = P->Next)
        S.WriteLine(Format(FInfo.LineFormat, {UnitIdent(P->Name), int(P->Id), P->ByName ? " { Load by Name }" : ""}));
    S.WriteLine("");
}

// ---------------------------------------------------------------- binary

int64_t TImageResource::BeginMain(TResStream& S, const TImageNode* P, uint16_t Type, uint16_t Language,
                                  bool Is32) const {
    uint16_t Mem = ::FlagsToMemoryFlags(P->Flags);
    if (Is32)
        return P->ByName ? BeginNamedRes32(S, Type, P->Name, Mem, Language) : S.BeginRes32(Type, P->Id, Mem, Language);
    return P->ByName ? BeginNamedRes16(S, Type, P->Name, Mem) : S.BeginRes16(Type, P->Id, Mem);
}

void TImageResource::EndMain(TResStream& S, const TImageNode* P, int64_t Head, bool Is32) const {
    if (Is32) {
        EndRes32Data(S, Head);
        S.PadToDWord();
    } else if (P->ByName) {
        EndNamedRes16(S, Head);
    } else {
        S.EndRes16(Head);
    }
}

std::vector<uint8_t> TImageResource::LoadFile(const TImageNode* P) const {
    std::string Path = Env.Resolve(P->FileName);
    // Only regular files are found; anything else is the file error, raised
    // without opening what the database names.
    if (Path.empty()) throw EFOpenError(Format("Cannot open file %s", {P->FileName}));
    return TResStream(Path, TResStream::smRead).Bytes();
}

static void WriteBytes(TResStream& S, const std::vector<uint8_t>& B, uint32_t Offset, uint32_t Count) {
    S.Write(B.data() + Offset, Count);
}

// ---------------------------------------------------------------- bitmaps

TBmpResource::TBmpResource(TResKindEnv Env)
    : TImageResource({0xF350, 0xF300, "{ BMP IDs }", "Const %s = %5.5d; %s"}, std::move(Env)) {}

void TBmpResource::Write(TResStream& S, bool Is32) {
    for (TImageNode* P = First; P; P = P->Next) {
        std::vector<uint8_t> B = LoadFile(P);
        TBitmapFile Bmp;
        try {
            Bmp = ParseBitmapFile(B.data(), B.size());
        } catch (const EImageFile&) {
            // A bad bitmap ends the bitmaps; the other kinds go on.
            Env.ShowError(Format("Bitmap %s is Invalid", {P->FileName}));
            return;
        }
        int64_t Head = BeginMain(S, P, 2, Is32 ? Env.Language() : 0, Is32);
        WriteBytes(S, B, 14, Bmp.DataSize);
        EndMain(S, P, Head, Is32);
    }
}

// ---------------------------------------------------------------- icons

TIconResource::TIconResource(TResKindEnv Env)
    : TImageResource({0xF250, 0xF200, "{ Icon IDs }", "Const %s = %5.5d;%s"}, std::move(Env)) {}

// Checks an icon or cursor file and that its images still get ids; shows
// the kind's message and gives False when it does not hold what it claims.
static bool CheckImageFile(const std::vector<uint8_t>& B, uint16_t Type, uint32_t ImageId, TIconFile& F,
                           const TResKindEnv& Env, const char* Kind, const std::string& FileName) {
    try {
        F = ParseIconFile(B.data(), B.size(), Type);
        if (ImageId + F.Images.size() > 0xFFFF) throw EImageFile("no image ids left");
        return true;
    } catch (const EImageFile&) {
        Env.ShowError(Format("%s %s is Invalid", {Kind, FileName}));
        return false;
    }
}

// Each image of F as a resource of its own of Type (3 icon, 1 cursor, whose
// data starts with the hotspot), numbered on from ImageId; gives the first
// number used.
static uint32_t WriteImages(TResStream& S, const std::vector<uint8_t>& B, const TIconFile& F, uint16_t Type,
                            uint16_t Mem, bool Is32, uint32_t& ImageId) {
    uint32_t FirstId = ImageId + 1;
    for (const TIconImage& I : F.Images) {
        ++ImageId;
        int64_t Head =
            Is32 ? S.BeginRes32(Type, uint16_t(ImageId), Mem, 0) : S.BeginRes16(Type, uint16_t(ImageId), Mem);
        if (Type == 1) {
            S.WriteWord(I.HotX());
            S.WriteWord(I.HotY());
        }
        WriteBytes(S, B, I.Offset, I.Bytes);
        if (Is32) {
            S.EndRes32(Head);
            S.PadToDWord();
        } else {
            S.EndRes16(Head);
        }
    }
    return FirstId;
}

// The group resource's header; its directory entries follow.
static void WriteGroupHeader(TResStream& S, const TIconFile& F) {
    S.WriteWord(F.Reserved);
    S.WriteWord(F.Type);
    S.WriteWord(uint16_t(F.Images.size()));
}

void TIconResource::Write(TResStream& S, bool Is32) {
    ImageId = 0;
    for (TImageNode* P = First; P; P = P->Next) {
        std::string Path = Env.Resolve(P->FileName);
        if (Path.empty()) continue;  // a missing icon is left out
        std::vector<uint8_t> B = TResStream(Path, TResStream::smRead).Bytes();
        TIconFile F;
        if (!CheckImageFile(B, 1, ImageId, F, Env, "Icon", P->FileName)) continue;
        uint32_t Id = WriteImages(S, B, F, 3, ::FlagsToMemoryFlags(P->Flags), Is32, ImageId);
        int64_t Head = BeginMain(S, P, 14, 0, Is32);
        WriteGroupHeader(S, F);
        for (const TIconImage& I : F.Images) {
            S.WriteByte(I.Width);
            S.WriteByte(I.Height);
            S.WriteByte(I.ColorCount);
            S.WriteByte(I.Reserved);
            S.WriteWord(I.Planes ? I.Planes : 1);
            S.WriteWord(I.GroupBitCount());
            S.WriteDWord(I.Bytes);
            S.WriteWord(uint16_t(Id++));
        }
        EndMain(S, P, Head, Is32);
    }
}

// ---------------------------------------------------------------- cursors

TCursorResource::TCursorResource(TResKindEnv Env)
    : TImageResource({0xF550, 0xF500, "{ Cursor IDs }", "Const %s = %5.5d; %s"}, std::move(Env)) {}

void TCursorResource::Write(TResStream& S, bool Is32) {
    ImageId = 0;
    for (TImageNode* P = First; P; P = P->Next) {
        std::vector<uint8_t> B = LoadFile(P);
        TIconFile F;
        if (!CheckImageFile(B, 2, ImageId, F, Env, "Cursor", P->FileName)) continue;
        uint32_t Id = WriteImages(S, B, F, 1, ::FlagsToMemoryFlags(P->Flags), Is32, ImageId);
        int64_t Head = BeginMain(S, P, 12, 0, Is32);
        WriteGroupHeader(S, F);
        for (const TIconImage& I : F.Images) {
            // The group gives the image's own size (its height counts colour and
            // mask); the directory's width byte reads 0 for 256.
            S.WriteWord(uint16_t(I.Width ? I.Width : I.ImageWidth));
            S.WriteWord(uint16_t(I.ImageHeight));
            // Planes and bit count 1, as resource compilers write them for cursors.
            S.WriteWord(1);
            S.WriteWord(1);
            S.WriteDWord(I.Bytes + 4);
            S.WriteWord(uint16_t(Id++));
        }
        EndMain(S, P, Head, Is32);
    }
}
