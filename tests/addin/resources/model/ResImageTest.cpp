// Bitmaps, icons and cursors: the image and group resources of both binary
// forms, load by name, the checks that keep a file that does not hold what
// it claims out of the output (crafted icon files included), the database
// sections and the identifier lines.
#include <gtest/gtest.h>

#include "ResKindTestUtil.h"
#include "rtl/DateTime.h"
#include "ResImage.h"
#include "ResImageFile.h"
#include "ResStream.h"
#include "rtl/Classes.h"

using namespace restest;

namespace {

class Image : public ResFixture {};

// Shifting puts the low byte first whatever the host's byte order, as these file formats need:
// 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& B, uint16_t V) { B.insert(B.end(), {uint8_t(V), uint8_t(V >> 8)}); }
void Put32(std::vector<uint8_t>& B, uint32_t V) {
    Put16(B, uint16_t(V));
    Put16(B, uint16_t(V >> 16));
}

// A device-independent bitmap as icons hold it: info header (height counts
// colour and mask), palette, colour bits, mask bits.
std::vector<uint8_t> Dib(int W, int H, int Bits, uint8_t Seed) {
    std::vector<uint8_t> B;
    Put32(B, 40);
    Put32(B, uint32_t(W));
    Put32(B, uint32_t(2 * H));
    Put16(B, 1);
    Put16(B, uint16_t(Bits));
    // The other six header fields stay zero. That means no compression, and a colour count of zero
    // stands for the full palette of the depth, which is why Palette holds 2^Bits entries of four
    // bytes up to 8 bits and none above.
    for (int I = 0; I < 6; ++I) Put32(B, 0);
    size_t Palette = Bits <= 8 ? (size_t(1) << Bits) * 4 : 0;
    // Both kinds of row are padded to whole 32-bit words. For 32 x 32 at 4 bits, Row is 16 and
    // Mask is 4, so the sizes are 64 of palette, 512 of colour and 128 of mask; with the 40-byte
    // header that makes 744.
    size_t Row = ((size_t(W) * size_t(Bits) + 31) / 32) * 4, Mask = ((size_t(W) + 31) / 32) * 4;
    size_t N = Palette + Row * size_t(H) + Mask * size_t(H);
    // The content is only a pattern, but the seed shifts it, so images of equal size with
    // different seeds differ and a mix-up shows in the byte comparisons.
    for (size_t I = 0; I < N; ++I) B.push_back(uint8_t(Seed + I * 13));
    return B;
}

struct Img {
    uint8_t W, H, Colors;
    uint16_t A, B;  // planes and bit count, or the hot spot
    std::vector<uint8_t> Bytes;
};

// An icon (Type 1) or cursor (Type 2) file with its images in order.
std::vector<uint8_t> IconFile(uint16_t Type, const std::vector<Img>& Images) {
    std::vector<uint8_t> F;
    Put16(F, 0);
    Put16(F, Type);
    Put16(F, uint16_t(Images.size()));
    // Image data starts right behind the directory, 6 bytes of header and 16 per entry, so a file
    // with one image has it at offset 22. The images have to be appended in directory order below,
    // because each offset is the sum of the sizes before it.
    uint32_t Offset = uint32_t(6 + 16 * Images.size());
    for (const Img& I : Images) {
        F.insert(F.end(), {I.W, I.H, I.Colors, 0});
        Put16(F, I.A);
        Put16(F, I.B);
        Put32(F, uint32_t(I.Bytes.size()));
        Put32(F, Offset);
        Offset += uint32_t(I.Bytes.size());
    }
    for (const Img& I : Images) F.insert(F.end(), I.Bytes.begin(), I.Bytes.end());
    return F;
}

// A 16 x 16, 16-colour bitmap file of 246 bytes.
std::vector<uint8_t> BmpFile(uint8_t Seed) {
    std::vector<uint8_t> F = {'B', 'M'};
    Put32(F, 246);
    Put32(F, 0);
    // The pixels start after the 14-byte file header, the 40-byte info header and 16 palette
    // entries of four bytes, at 118. Sixteen rows of 8 bytes then end at 246, the size claimed
    // above; the two numbers must change together.
    Put32(F, 14 + 40 + 64);
    Put32(F, 40);
    Put32(F, 16);
    Put32(F, 16);
    Put16(F, 1);
    Put16(F, 4);
    for (int I = 0; I < 6; ++I) Put32(F, 0);
    while (F.size() < 246) F.push_back(uint8_t(Seed + F.size()));
    return F;
}

struct Group {
    uint16_t Reserved, Type, Count;
    struct Entry {
        uint8_t W, H, Colors, Reserved;
        uint16_t Planes, Bits;
        uint32_t Bytes;
        uint16_t Id;
    };
    std::vector<Entry> Entries;
};

Group ParseGroup(const std::vector<uint8_t>& D, bool Cursor) {
    Group G{W16(D, 0), W16(D, 2), W16(D, 4), {}};
    // A group is 6 bytes and 14 per image: 20 for one, 34 for two. A mismatch is recorded but does
    // not stop the loop, which goes by the stored count.
    EXPECT_EQ(D.size(), 6u + 14u * G.Count);
    for (size_t I = 0; I < G.Count; ++I) {
        size_t P = 6 + 14 * I;
        Group::Entry E{};
        if (Cursor) {
            // Cursor entries hold width and height as 16-bit words where icon entries have four
            // single bytes. Narrowing to a byte loses nothing for the sizes used here, the largest
            // being the doubled height of 96. The fields from offset 4 on lie alike in both kinds.
            E.W = uint8_t(W16(D, P));
            E.H = uint8_t(W16(D, P + 2));
        } else {
            E = {D[P], D[P + 1], D[P + 2], D[P + 3], 0, 0, 0, 0};
        }
        E.Planes = W16(D, P + 4);
        E.Bits = W16(D, P + 6);
        E.Bytes = D32(D, P + 8);
        E.Id = W16(D, P + 12);
        G.Entries.push_back(E);
    }
    return G;
}

}  // namespace

TEST_F(Image, IconGroupsAndIdsAcrossEntries) {
    Project P(Dir + "/I.DRC");
    P.R->NoVersion = true;
    // One 32 x 32 image of 16 colours whose directory holds no planes and no
    // bit count; then two images (256 colours and 32-bit); then a missing
    // file, whose name is that of a file beside the database.
    std::vector<uint8_t> One = Dib(32, 32, 4, 1);
    ASSERT_EQ(One.size(), 744u);
    WriteBytes(Dir + "/one.ico", IconFile(1, {{32, 32, 16, 0, 0, One}}));
    std::vector<uint8_t> A = Dib(16, 16, 8, 2), B = Dib(48, 48, 32, 3);
    WriteBytes(Dir + "/two.ico", IconFile(1, {{16, 16, 0, 0, 0, A}, {48, 48, 0, 1, 32, B}}));
    TIconResource& I = *P.R->Icons;
    I.Add(10, "ICON_ONE", false, 0x0019, Dir + "/one.ico");
    // A one.ico does exist beside the database, so taking the file by its bare name from there
    // would add an image and a group and break the count of six entries below.
    I.Add(11, "ICON_MISSING", false, 0x0019, "/nonexistent/zzz/one.ico");
    I.Add(12, "ICON_TWO", true, 0x001B, Dir + "/two.ico");
    P.R->Compile();
    EXPECT_TRUE(P.Prompt.Errors.empty());
    // ImageId ends at the last id given out: one image from the first file and two from the
    // second. The missing file uses none.
    EXPECT_EQ(I.ImageId, 3u);
    std::vector<uint8_t> Bytes32 = ReadBytes(Dir + "/I.R32");
    auto E = CheckedR32(Dir + "/I.R32");
    // The first entry is the empty one that opens a 32-bit file, so resources start at E[1]. Each
    // icon's images come directly before its group: image 1, group 10, images 2 and 3, group
    // ICON_TWO.
    ASSERT_EQ(E.size(), 6u);
    EXPECT_EQ(E[1].Type, 3);
    EXPECT_EQ(E[1].Name, 1);
    EXPECT_EQ(E[1].DataSize, 744u);
    EXPECT_EQ(E[1].Data, One);
    EXPECT_EQ(E[1].MemoryFlags, 0x1030);
    EXPECT_EQ(E[2].Type, 14);
    EXPECT_EQ(E[2].Name, 10);
    EXPECT_EQ(E[2].DataSize, 20u);
    Group G = ParseGroup(E[2].Data, false);
    EXPECT_EQ(G.Type, 1);
    ASSERT_EQ(G.Count, 1);
    EXPECT_EQ(G.Entries[0].Colors, 16);
    // The directory gave zero for planes and bit count, so 1 and 4 can only come from the bitmap
    // header inside the image.
    EXPECT_EQ(G.Entries[0].Planes, 1);
    EXPECT_EQ(G.Entries[0].Bits, 4);
    EXPECT_EQ(G.Entries[0].Bytes, 744u);
    EXPECT_EQ(G.Entries[0].Id, 1);
    // The second entry's images continue the ids.
    EXPECT_EQ(E[3].Name, 2);
    EXPECT_EQ(E[3].Data, A);
    EXPECT_EQ(E[4].Name, 3);
    EXPECT_EQ(E[4].Data, B);
    // This entry was added with 0x001B where the first had 0x0019; the extra bit 0x0002 turns up
    // as 0x0040 in the memory flags, 0x1070 against 0x1030. The images carry the flags of their
    // entry as well as the group does.
    EXPECT_EQ(E[4].MemoryFlags, 0x1070);
    EXPECT_TRUE(E[5].Named);
    EXPECT_EQ(E[5].NameText, "ICON_TWO");
    EXPECT_EQ(E[5].DataSize, 34u);
    // Two zero bytes close the file after a group of 34.
    EXPECT_EQ(E[5].Offset + E[5].HeaderSize + 34 + 2, Bytes32.size());
    G = ParseGroup(E[5].Data, false);
    ASSERT_EQ(G.Count, 2);
    EXPECT_EQ(G.Entries[0].Bits, 8);   // 256 colours: from the image's header
    EXPECT_EQ(G.Entries[1].Bits, 32);  // from the directory
    EXPECT_EQ(G.Entries[0].Id, 2);
    EXPECT_EQ(G.Entries[1].Id, 3);

    // The 16-bit form: same resources, no padding; ids start again at 1.
    P.R->Is32Bit = false;
    P.R->Compile();
    auto E16 = ParseRes16(ReadBytes(Dir + "/I.R16"));
    // The 16-bit form has no empty opening entry, so the indexes are one lower than in the 32-bit
    // list.
    ASSERT_EQ(E16.size(), 5u);
    EXPECT_EQ(E16[0].Name, 1);
    EXPECT_EQ(E16[0].Data, One);
    EXPECT_EQ(E16[1].Type, 14);
    EXPECT_EQ(E16[1].Data.size(), 20u);
    EXPECT_EQ(E16[4].NameText, "ICON_TWO");
    EXPECT_EQ(E16[4].Flags, 0x1070);
    EXPECT_EQ(ParseGroup(E16[4].Data, false).Entries[1].Id, 3);
}

TEST_F(Image, CursorsWithHotSpots) {
    Project P(Dir + "/C.DRC");
    P.R->NoVersion = true;
    std::vector<uint8_t> Mono = Dib(32, 32, 1, 4), Deep = Dib(48, 48, 8, 5);
    WriteBytes(Dir + "/a.cur", IconFile(2, {{32, 32, 2, 5, 10, Mono}}));
    WriteBytes(Dir + "/b.cur", IconFile(2, {{32, 32, 2, 1, 2, Mono}, {48, 48, 0, 47, 40, Deep}}));
    TCursorResource& C = *P.R->Cursors;
    C.Add(1, "CUR_A", false, 0x0019, Dir + "/a.cur");
    C.Add(2, "CUR_B", false, 0x0019, Dir + "/b.cur");
    // Load by name changes in place.
    EXPECT_FALSE(C.Update(2, 2, true, 0x0019, Dir + "/b.cur", "CUR_B"));
    EXPECT_TRUE(C.Last->ByName);
    P.R->Compile();
    auto E = CheckedR32(Dir + "/C.R32");
    ASSERT_EQ(E.size(), 6u);
    EXPECT_EQ(E[1].Type, 1);
    EXPECT_EQ(E[1].Name, 1);
    // A cursor image is stored with its hot spot, two 16-bit words, in front of the bitmap. That
    // accounts for the 4 extra bytes here and in the size the group entry gives; in the .cur file
    // the hot spot is in the directory instead.
    EXPECT_EQ(E[1].DataSize, Mono.size() + 4);
    EXPECT_EQ(W16(E[1].Data, 0), 5);
    EXPECT_EQ(W16(E[1].Data, 2), 10);
    EXPECT_EQ(std::vector<uint8_t>(E[1].Data.begin() + 4, E[1].Data.end()), Mono);
    EXPECT_EQ(E[2].Type, 12);
    EXPECT_EQ(E[2].DataSize, 20u);
    Group G = ParseGroup(E[2].Data, true);
    EXPECT_EQ(G.Type, 2);
    EXPECT_EQ(G.Entries[0].W, 32);
    // The height in a cursor group counts colour and mask rows together, as the bitmap header
    // does, so 32 becomes 64 and 48 becomes 96 further down.
    EXPECT_EQ(G.Entries[0].H, 64);
    EXPECT_EQ(G.Entries[0].Planes, 1);
    EXPECT_EQ(G.Entries[0].Bits, 1);
    EXPECT_EQ(G.Entries[0].Bytes, Mono.size() + 4);
    EXPECT_EQ(G.Entries[0].Id, 1);
    // Every image of the second file, each group entry naming its own.
    EXPECT_EQ(E[4].Name, 3);
    EXPECT_EQ(W16(E[4].Data, 0), 47);
    EXPECT_EQ(E[5].NameText, "CUR_B");
    G = ParseGroup(E[5].Data, true);
    ASSERT_EQ(G.Count, 2);
    EXPECT_EQ(G.Entries[1].W, 48);
    EXPECT_EQ(G.Entries[1].H, 96);
    EXPECT_EQ(G.Entries[1].Bits, 1);
    EXPECT_EQ(G.Entries[1].Id, 3);

    P.R->Is32Bit = false;
    P.R->Compile();
    auto E16 = ParseRes16(ReadBytes(Dir + "/C.R16"));
    ASSERT_EQ(E16.size(), 5u);
    EXPECT_EQ(E16[0].Type, 1);
    EXPECT_EQ(E16[0].Data.size(), Mono.size() + 4);
    EXPECT_EQ(E16[1].Type, 12);
    EXPECT_EQ(E16[4].NameText, "CUR_B");

    // A missing cursor file ends the compile with the open error, and no
    // half-written output is left.
    C.Add(3, "CUR_GONE", false, 0x0019, Dir + "/gone.cur");
    // The compile before this one left a C.R16 behind. It has to go first, or the check at the end
    // could not tell an old file from one written by the failed compile.
    std::filesystem::remove(Dir + "/C.R16");
    try {
        P.R->Compile();
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& E) {
        EXPECT_EQ(E.Message, "Cannot open file " + Dir + "/gone.cur");
    }
    EXPECT_FALSE(Exists(Dir + "/C.R16"));
}

TEST_F(Image, BitmapsAndABadOneThatStopsTheRest) {
    Project P(Dir + "/B.DRC", 1031);
    P.R->NoVersion = true;
    std::vector<uint8_t> Good = BmpFile(1);
    WriteBytes(Dir + "/good.bmp", Good);
    std::vector<uint8_t> Odd = BmpFile(2);
    // The low byte of the size goes from 246 to 245. Less the 14-byte file header, 231 bytes of
    // data are expected, and one byte of padding brings the next entry back to a multiple of 4.
    Odd[2] = 245;  // the header claims one byte less: odd data, padded to 4
    WriteBytes(Dir + "/odd.bmp", Odd);
    WriteBytes(Dir + "/bad.bmp", Bytes("XX not a bitmap"));
    WriteBytes(Dir + "/after.bmp", Good);
    WriteBytes(Dir + "/a.cur", IconFile(2, {{32, 32, 2, 5, 10, Dib(32, 32, 1, 4)}}));
    WriteBytes(Dir + "/i.ico", IconFile(1, {{16, 16, 16, 1, 4, Dib(16, 16, 4, 9)}}));
    TBmpResource& B = *P.R->Bitmaps;
    B.Add(1, "BMP_GOOD", false, 0x0019, Dir + "/good.bmp");
    B.Add(2, "LOGO", true, 0x0019, Dir + "/odd.bmp");
    B.Add(3, "BMP_BAD", false, 0x0019, Dir + "/bad.bmp");
    B.Add(4, "BMP_AFTER", false, 0x0019, Dir + "/after.bmp");
    P.R->Cursors->Add(1, "CUR", false, 0x0019, Dir + "/a.cur");
    P.R->Icons->Add(1, "ICO", false, 0x0019, Dir + "/i.ico");
    P.R->Compile();
    EXPECT_EQ(P.Prompt.Errors, std::vector<std::string>{"Bitmap " + Dir + "/bad.bmp is Invalid"});
    auto E = CheckedR32(Dir + "/B.R32");
    // BMP_AFTER holds the same bytes as the good bitmap and is still absent: a bad bitmap ends the
    // bitmaps, while cursors and icons are compiled as usual.
    ASSERT_EQ(E.size(), 7u);  // two bitmaps, cursor and group, icon and group
    EXPECT_EQ(E[1].Type, 2);
    EXPECT_EQ(E[1].Name, 1);
    EXPECT_EQ(E[1].DataSize, 232u);
    EXPECT_EQ(E[1].Data, std::vector<uint8_t>(Good.begin() + 14, Good.end()));
    EXPECT_EQ(E[1].Language, 1031);
    EXPECT_EQ(E[2].NameText, "LOGO");
    // The name is stored as text: 8 bytes of sizes, 4 of type and 10 for LOGO with its closing
    // zero make 22, rounded up to 24, and the fixed fields add 16.
    EXPECT_EQ(E[2].HeaderSize, 40u);
    EXPECT_EQ(E[2].DataSize, 231u);
    EXPECT_EQ(E[2].Language, 1031);
    EXPECT_EQ(E[3].Type, 1);
    EXPECT_EQ(E[5].Type, 3);

    // A bitmap whose header claims more than the file holds is refused the
    // same way.
    std::vector<uint8_t> Long = Good;
    // The claimed size becomes 0x7FF7, or 32759, in a file of 246 bytes. This is the first bitmap
    // in the list, so no bitmap at all reaches the output and the later bad.bmp is not reported.
    Long[2] = 0xF7;
    Long[3] = 0x7F;
    WriteBytes(Dir + "/good.bmp", Long);
    P.Prompt.Errors.clear();
    P.R->Compile();
    EXPECT_EQ(P.Prompt.Errors, std::vector<std::string>{"Bitmap " + Dir + "/good.bmp is Invalid"});
    for (const auto& R : CheckedR32(Dir + "/B.R32")) EXPECT_NE(R.Type, 2);

    // 16-bit form: no padding, language ids do not exist there.
    WriteBytes(Dir + "/good.bmp", Good);
    P.R->Is32Bit = false;
    P.R->Compile();
    auto E16 = ParseRes16(ReadBytes(Dir + "/B.R16"));
    ASSERT_GE(E16.size(), 2u);
    EXPECT_EQ(E16[0].Data.size(), 232u);
    EXPECT_EQ(E16[1].NameText, "LOGO");
    EXPECT_EQ(E16[1].Data.size(), 231u);
}

TEST_F(Image, CraftedIconFilesAreRefusedAndWrittenNowhere) {
    std::vector<uint8_t> Good = IconFile(1, {{16, 16, 16, 1, 4, Dib(16, 16, 4, 9)}});
    // Both helpers take the file by value and return the changed copy, so Good stays intact and
    // calls can be nested to change two fields. The positions follow from the one-image layout:
    // type at 2, count at 4, image size at 14, image offset at 18, then the bitmap at 22 with its
    // height at 30.
    auto Patch32 = [](std::vector<uint8_t> F, size_t At, uint32_t V) {
        for (int I = 0; I < 4; ++I) F[At + size_t(I)] = uint8_t(V >> (8 * I));
        return F;
    };
    auto Patch16 = [](std::vector<uint8_t> F, size_t At, uint16_t V) {
        F[At] = uint8_t(V);
        F[At + 1] = uint8_t(V >> 8);
        return F;
    };
    std::vector<uint8_t> Many;
    Put16(Many, 0);
    Put16(Many, 1);
    Put16(Many, 65535);
    Many.resize(6 + 16 * 65535, 0);  // a whole directory, every image empty
    // Good is 318 bytes long with an image of 296. In the wrapping case 0xFFFFFFF0 + 0x20 gives
    // 0x10 in 32 bits, which would pass a plain comparison with the file size. With a count of 3,
    // the second and third entries would be read from the bitmap's own bytes. A height of
    // 0xFFFFFFE0 is -32 as a signed number.
    const std::pair<const char*, std::vector<uint8_t>> Cases[] = {
        {"empty file", {}},
        {"header only", std::vector<uint8_t>(Good.begin(), Good.begin() + 6)},
        {"no images", Patch16(Good, 4, 0)},
        {"too many images", Many},
        {"count beyond the directory", Patch16(Good, 4, 3)},
        {"a cursor file", Patch16(Good, 2, 2)},
        {"offset beyond the file", Patch32(Good, 18, uint32_t(Good.size()))},
        {"offset wrapping 32 bits", Patch32(Patch32(Good, 18, 0xFFFFFFF0u), 14, 0x20)},
        {"size beyond the file", Patch32(Good, 14, uint32_t(Good.size()))},
        {"offset inside the directory", Patch32(Good, 18, 2)},
        {"image header larger than the image", Patch32(Good, 22, 4000)},
        {"image of negative height", Patch32(Good, 30, 0xFFFFFFE0u)},
    };
    for (const auto& [Why, File] : Cases) {
        SCOPED_TRACE(Why);
        // The parser is called directly first, then through a whole compile, so a case must fail
        // in both ways. For the empty file, data() may be a null pointer with a length of zero.
        EXPECT_THROW(ParseIconFile(File.data(), File.size(), 1), EImageFile);
        Project P(Dir + "/X.DRC");
        P.R->NoVersion = true;
        WriteBytes(Dir + "/bad.ico", File);
        WriteBytes(Dir + "/good.ico", Good);
        // The bad file is added first on purpose of order: the good icon after it must still be
        // written, and its image must get id 1, so a refused file uses up no id.
        P.R->Icons->Add(1, "BAD", false, 0x0019, Dir + "/bad.ico");
        P.R->Icons->Add(2, "GOOD", false, 0x0019, Dir + "/good.ico");
        P.R->Compile();
        EXPECT_EQ(P.Prompt.Errors, std::vector<std::string>{"Icon " + Dir + "/bad.ico is Invalid"});
        auto E = CheckedR32(Dir + "/X.R32");
        ASSERT_EQ(E.size(), 3u);
        EXPECT_EQ(E[1].Name, 1);  // the good file's image, first id
        EXPECT_EQ(E[2].Name, 2);
    }
    // The same file is fine as it stands, and as a cursor it is refused.
    EXPECT_NO_THROW(ParseIconFile(Good.data(), Good.size(), 1));
    EXPECT_THROW(ParseIconFile(Good.data(), Good.size(), 2), EImageFile);
}

TEST_F(Image, SectionsAndIdentifierLines) {
    Project P(Dir + "/S.DRC");
    P.R->Bitmaps->Add(1, "BMP_A", false, 0x0019, "C:\\PICS\\A.BMP");
    P.R->Bitmaps->Add(2, "BMP_B", true, 0x0003, "b.bmp");
    P.R->Icons->Add(7, "ICO_A", true, 0x0019, "a.ico");
    P.R->Icons->Add(8, "ICO_B", false, 0x0019, "b.ico");
    P.R->Cursors->Add(65535, "CUR_A", true, 0x0011, "a.cur");
    P.R->Save();
    Project Q(Dir + "/S.DRC");
    ASSERT_TRUE(Q.R->Open());
    using Pair = std::pair<TImageResource*, TImageResource*>;
    // The three kinds share a base class, so one loop can compare what was saved with what a
    // second project read back. The counts are asserted first, because the walk stops at the end
    // of the shorter list.
    for (auto [A, B] : {Pair{P.R->Bitmaps.get(), Q.R->Bitmaps.get()}, Pair{P.R->Icons.get(), Q.R->Icons.get()},
                        Pair{P.R->Cursors.get(), Q.R->Cursors.get()}}) {
        ASSERT_EQ(A->Count, B->Count);
        for (TImageNode *X = A->First, *Y = B->First; X && Y; X = X->Next, Y = Y->Next) {
            EXPECT_EQ(X->Id, Y->Id);
            EXPECT_EQ(X->Name, Y->Name);
            EXPECT_EQ(X->FileName, Y->FileName);
            EXPECT_EQ(X->Flags, Y->Flags);
            EXPECT_EQ(X->ByName, Y->ByName);
        }
    }
    Q.R->WriteConsts();
    auto L = SplitLines(ReadText(Dir + "/RES__IDS.PAS"));
    // The first and last four lines are the unit's frame and are cut off, which needs at least
    // eight lines in the file.
    std::vector<std::string> Body(L.begin() + 4, L.end() - 4);
    // Spacing is part of the expectation and differs by kind: a bitmap line without a remark ends
    // in a space and an icon line does not, and the remark follows two spaces for bitmaps and
    // cursors but one for icons.
    EXPECT_EQ(Body, (std::vector<std::string>{"{ BMP IDs }", "", "Const BMP_A = 00001; ",
                                              "Const BMP_B = 00002;  { Load by Name }", "", "{ Icon IDs }", "",
                                              "Const ICO_A = 00007; { Load by Name }", "Const ICO_B = 00008;", "",
                                              "{ Cursor IDs }", "", "Const CUR_A = 65535;  { Load by Name }", ""}));

    // The older sections: tagged records, by number, flags from the letters.
    std::vector<uint8_t> Old;
    auto Rec = [&](uint8_t Len, uint8_t Field, const std::string& Payload) {
        Old.insert(Old.end(), {Len, Field, 0xF2, 0});
        Old.insert(Old.end(), Payload.begin(), Payload.end());
    };
    // The length argument of the string is needed because the payload holds a zero byte, which
    // would otherwise end it. Low byte first, the two bytes are the id 3 checked below.
    Rec(4, 1, std::string("\x03\x00", 2));
    Rec(3, 2, "ICO");
    Rec(5, 3, "x.ico");
    Rec(2, 4, "PF");
    Old.insert(Old.end(), {0xFF, 0xF2, 0, 0});
    TIconResource I;
    TResStream S(Old);
    I.ReadSection(0xF200, S);
    ASSERT_EQ(I.Count, 1);
    EXPECT_EQ(I.First->Id, 3);
    EXPECT_FALSE(I.First->ByName);
    // The letters are turned into flags on reading and back into letters here, so both directions
    // have to agree.
    EXPECT_EQ(TImageResource::FlagsToLetters(I.First->Flags), "PF");
}
