// Pictures from resources: bitmaps written by Qt and icons and cursors made
// by icotool are linked into a DLL; our decoder must give the pixels Qt
// and the source pictures hold, saved icons and cursors must pass
// `icotool -l`, and saved bitmaps must load in Qt's reader unchanged.
// Hand-built DIBs cover the header forms and bit depths Qt does not write.
#include "ExplorerFixtures.h"

#include "Exe32img.h"
#include "ResImage.h"
#include "ResInfo.h"
#include "bytes/PngCheck.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace lanterix;
using namespace fixtures;

namespace {

// Same picture: equal size, and equal colour wherever both are opaque,
// equal transparency everywhere. `tolerance` allows rounding differences
// of scaled channels.
void ExpectSamePixels(const QImage& ours, const QImage& ref, int tolerance = 0, bool alpha = true) {
    // A failed ASSERT leaves only this helper, not the calling test, so a null picture or a size
    // mismatch is reported here and the caller goes on with its next step.
    ASSERT_FALSE(ours.isNull());
    ASSERT_FALSE(ref.isNull());
    ASSERT_EQ(ours.size(), ref.size());
    // One 32-bit, non-premultiplied format on both sides lets mono, indexed and RGB pictures be
    // compared by colour, whatever their storage.
    const QImage a = ours.convertToFormat(QImage::Format_ARGB32);
    const QImage b = ref.convertToFormat(QImage::Format_ARGB32);
    int bad = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // With `alpha` false both flags stay false, so each pixel is compared by colour and
            // its alpha value is ignored.
            const bool ta = alpha && qAlpha(p) == 0, tb = alpha && qAlpha(q) == 0;
            bool same = ta == tb;
            // Two fully transparent pixels match whatever colour lies under them. `tolerance`
            // covers only the colour channels; alpha must be equal to the last bit.
            if (same && !ta)
                same = std::abs(qRed(p) - qRed(q)) <= tolerance && std::abs(qGreen(p) - qGreen(q)) <= tolerance &&
                       std::abs(qBlue(p) - qBlue(q)) <= tolerance && (!alpha || qAlpha(p) == qAlpha(q));
            // `bad` counts each wrong pixel, but only the first five are printed, so a wholly
            // wrong picture does not flood the log.
            if (!same && bad++ < 5) ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << p << " vs " << q;
        }
    EXPECT_EQ(bad, 0);
}

// Builds a repeatable picture with at most `colors` colours. The factors 53, 97 and 31 are odd, so
// values of c below 256 never share a colour: c = 0 is black, c = 1 is (53, 97, 31).
QImage Pattern(int w, int h, int colors, bool alpha) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = (x * 7 + y * 3) % colors;
            int a = 255;
            // Up to 16 colours, alpha is only 0 or 255, which a one-bit icon mask can hold: (0,0)
            // and (4,1) are transparent. Above 16 it is graded, so (1,0) gets 16 and (2,3) gets
            // 35.
            if (alpha) a = colors > 16 ? (x * 16 + y) % 256 : ((x + y) % 5 == 0 ? 0 : 255);
            img.setPixel(x, y, qRgba((c * 53) % 256, (c * 97) % 256, (c * 31) % 256, a));
        }
    return img;
}

// A type's list entry is its first resource and the entry's children are the others, so both are
// gathered, in that order. The result holds pointers into the image's list: keep `img` alive while
// they are used.
std::vector<const TResourceItem*> ItemsOf(const TExeImage& img, const std::string& type) {
    std::vector<const TResourceItem*> out;
    const TResourceList* list = img.ResourceList();
    for (int i = 0; i < list->Count(); ++i)
        if (list->TypeList[size_t(i)].Name == type) {
            out.push_back(list->Items(i));
            for (const auto& c : list->Items(i)->Children) out.push_back(c.Item);
        }
    return out;
}

// Puts the 14-byte file header, which a bitmap resource lacks, in front of a DIB. `bitsOffset`
// counts from the start of the DIB, so 14 is added: a 40-byte header with 16 table entries has its
// pixels at 104, and the file header says 118.
std::vector<uint8_t> BmpFile(const std::vector<uint8_t>& dib, uint32_t bitsOffset) {
    Bytes b;
    b.u16(0x4D42).u32(uint32_t(dib.size() + 14)).u32(0).u32(bitsOffset + 14).raw(dib);
    return b.b;
}

// Gives a null image when Qt cannot read the bytes; ExpectSamePixels reports that as a failure.
QImage QtLoad(const std::vector<uint8_t>& bytes, const char* format) {
    return QImage::fromData(bytes.data(), int(bytes.size()), format);
}

}  // namespace

TEST(Images, BitmapsWrittenByQtDecodeAndSaveUnchanged) {
    const std::string dir = NewDir("bmp");
    const struct {
        const char* file;
        QImage image;
    } cases[] = {
        {"mono.bmp", Pattern(13, 7, 2, false).convertToFormat(QImage::Format_Mono)},
        {"indexed.bmp", Pattern(9, 5, 5, false).convertToFormat(QImage::Format_Indexed8)},
        {"rgb.bmp", Pattern(17, 3, 200, false).convertToFormat(QImage::Format_RGB32)},
        {"argb.bmp", Pattern(6, 6, 200, true)},
    };
    std::string rc;
    // Ids rise in the order of `cases`, and resources are listed by id, so items[i] below belongs
    // to cases[i].
    int id = 1;
    for (const auto& c : cases) {
        ASSERT_TRUE(c.image.save(QString::fromStdString(dir + "/" + c.file), "BMP"));
        rc += std::to_string(id++) + " BITMAP \"" + c.file + "\"\n";
    }
    const std::string dll = BuildPe(dir, rc);
    TExeImage pe(dll);
    const auto items = ItemsOf(pe, "BITMAP");
    ASSERT_EQ(items.size(), 4u);
    // The PE reader's own items give the same file and picture.
    TExe32Image raw(dll);
    // The script holds bitmaps only, so the first type of the PE reader is the bitmap type.
    TResource32List* bitmaps = raw.Resources()->Items(0)->List();
    ASSERT_EQ(bitmaps->Count(), 4);
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(cases[i].file);
        QImage ours;
        items[i]->AssignTo(ours);
        const auto original = ReadFile(dir + "/" + cases[i].file);
        const QImage ref = QtLoad(original, "BMP");
        // Qt's reader decides whether alpha counts: where it reports no alpha channel, only the
        // colours are compared.
        ExpectSamePixels(ours, ref, 0, ref.hasAlphaChannel());
        const std::string saved = dir + "/saved" + std::to_string(i) + ".bmp";
        items[i]->SaveToFile(saved);
        const auto bytes = ReadFile(saved);
        // The header we write equals the one the resource compiler removed.
        ASSERT_GE(bytes.size(), 14u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 14),
                  std::vector<uint8_t>(original.begin(), original.begin() + 14));
        // The size field at byte 2 covers the whole file, hence the resource's size plus the 14
        // bytes put before it.
        EXPECT_EQ(GetU32(bytes.data() + 2), items[i]->Size + 14);
        ExpectSamePixels(QtLoad(bytes, "BMP"), ours, 0, ref.hasAlphaChannel());
        TMemoryOut rawOut;
        bitmaps->Items(int(i))->SaveToStream(rawOut);
        EXPECT_EQ(rawOut.bytes, bytes);
        QImage rawImage;
        bitmaps->Items(int(i))->AssignTo(rawImage);
        // Here alpha is compared for all four files, since both pictures come from our own
        // decoding and must agree in full.
        ExpectSamePixels(rawImage, ours);
    }
}

TEST(Images, HandBuiltDibForms) {
    // 4x3 pictures, rows bottom-up unless noted.
    auto info = [](int32_t w, int32_t h, uint16_t bpp, uint32_t comp, uint32_t used = 0, uint32_t size = 40) {
        Bytes b;
        // A negative height goes through the cast as its two's complement, so -3 is stored as
        // 0xFFFFFFFD, which marks a top-down picture. The image size is left 0, so readers must
        // work it out from the other fields.
        b.u32(size).u32(uint32_t(w)).u32(uint32_t(h)).u16(1).u16(bpp).u32(comp).u32(0).u32(0).u32(0).u32(used).u32(0);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> dib;
        int tolerance;
    };
    std::vector<Case> cases;
    {  // 4 bits, 16-entry table
        Bytes b = info(4, 3, 4, 0);
        // Table entries are blue, green, red and a spare byte: entry 1 is blue 16, green 239, red
        // 5. The three channels run differently, so a swapped order shows.
        for (int i = 0; i < 16; ++i) b.u8(uint8_t(i * 16)).u8(uint8_t(255 - i * 16)).u8(uint8_t(i * 5)).u8(0);
        // The high nibble is the left pixel: the bottom row, 0x12 0xF0, reads as entries 1, 2, 15,
        // 0. Two zero bytes fill the row to a multiple of four.
        for (int r = 0; r < 3; ++r) b.u8(uint8_t(0x12 + r)).u8(0xF0).u8(0).u8(0);
        cases.push_back({"4 bits", b.b, 0});
    }
    {  // core header, 1 bit, 3-byte table
        Bytes b;
        // The 12-byte header has 16-bit sizes and no compression or colour count. Its two table
        // entries take 6 bytes, so the pixels start at 18.
        b.u32(12).u16(4).u16(3).u16(1).u16(1);
        b.u8(10).u8(20).u8(30).u8(200).u8(210).u8(220);
        // The top bit is the left pixel. From the bottom the rows are 1010, 0101 and 0010, each
        // one byte plus three of padding.
        for (int r = 0; r < 3; ++r) b.u8(uint8_t(0xA0 >> r)).fill(3);
        cases.push_back({"core 1 bit", b.b, 0});
    }
    {  // 8 bits with a short table (ClrUsed 3)
        // Three entries put the pixels at 40 + 12 = 52; a reader that assumed a full table of 256
        // would look for them at 1064.
        Bytes b = info(4, 3, 8, 0, 3);
        b.u32(0x00FF0000).u32(0x0000FF00).u32(0x000000FF);
        for (int r = 0; r < 3; ++r) b.u8(0).u8(1).u8(2).u8(uint8_t(r % 3));
        cases.push_back({"8 bits, 3 colours", b.b, 0});
    }
    {  // 24 bits top-down
        Bytes b = info(4, -3, 24, 0);
        for (int r = 0; r < 3; ++r) {
            // Four pixels of three bytes make 12, so no padding is needed. Pixel x = 1 of row r =
            // 1 is blue 60, green 100, red 20.
            for (int x = 0; x < 4; ++x) b.u8(uint8_t(x * 60)).u8(uint8_t(r * 100)).u8(uint8_t(x * r * 20));
        }
        cases.push_back({"24 bits top-down", b.b, 0});
    }
    {  // 16 bits 5-5-5 and 5-6-5 bit fields
        Bytes b = info(4, 3, 16, 0);
        // The largest value, 11 * 2731 = 30041, stays below 0x8000, so the bit that 5-5-5 leaves
        // unused is never set. The tolerance of 8 allows for different ways of widening 5 bits to
        // 8.
        for (int i = 0; i < 12; ++i) b.u16(uint16_t(i * 2731));
        b.pad(4);
        cases.push_back({"16 bits 555", b.b, 8});
        Bytes f = info(4, 3, 16, 3);
        // The three masks stand between header and pixels, which moves the pixels from 40 to 52.
        f.u32(0xF800).u32(0x07E0).u32(0x001F);
        for (int i = 0; i < 12; ++i) f.u16(uint16_t(i * 5461));
        cases.push_back({"16 bits 565", f.b, 8});
    }
    {  // 32 bits with bit fields in another order
        Bytes b = info(4, 3, 32, 3);
        // Red is the low byte here. Pixel 1, 0x00131F2B, is red 0x2B, green 0x1F, blue 0x13;
        // whole-byte channels need no scaling, hence tolerance 0.
        b.u32(0x000000FF).u32(0x0000FF00).u32(0x00FF0000);
        for (int i = 0; i < 12; ++i) b.u32(uint32_t(i * 0x00131F2B));
        cases.push_back({"32 bits fields", b.b, 0});
    }
    // Run-length forms, every pixel set (Qt leaves skipped pixels undefined).
    {  // RLE8: a run, an absolute run with its pad byte, end of line, end
        Bytes b = info(4, 3, 8, 1, 4);
        b.u32(0x000000).u32(0x0000FF).u32(0x00FF00).u32(0xFF0000);
        // The bottom row is one pixel of entry 1, then three literal ones 2, 3, 1; an odd literal
        // count needs the zero byte after it.
        b.u8(1).u8(1).u8(0).u8(3).u8(2).u8(3).u8(1).u8(0).u8(0).u8(0);
        // The middle row is four pixels of entry 3; the top row is two of entry 2 and two of entry
        // 1.
        b.u8(4).u8(3).u8(0).u8(0).u8(2).u8(2).u8(2).u8(1).u8(0).u8(1);
        cases.push_back({"RLE8", b.b, 0});
    }
    {  // RLE4
        Bytes b = info(4, 3, 4, 2, 4);
        b.u32(0x000000).u32(0x0000FF).u32(0x00FF00).u32(0xFF0000);
        // An RLE4 run alternates the two nibbles, so 4 and 0x12 give 1, 2, 1, 2. The literal run
        // of four takes two bytes, already even, and gives 3, 2, 1, 0 without padding.
        b.u8(4).u8(0x12).u8(0).u8(0).u8(0).u8(4).u8(0x32).u8(0x10).u8(0).u8(0).u8(4).u8(0x33).u8(0).u8(1);
        cases.push_back({"RLE4", b.b, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TDibInfo i = ReadDibInfo(c.dib, false, kInvalidBitmap);
        // Qt's copy gets its pixel offset from our own ReadDibInfo, so a wrong offset there shows
        // up as different pixels.
        const QImage ref = QtLoad(BmpFile(c.dib, uint32_t(i.BitsOffset)), "BMP");
        ExpectSamePixels(DecodeDib(c.dib, false), ref, c.tolerance, false);
        TMemoryOut out;
        SaveBitmapFile(out, c.dib);
        EXPECT_EQ(out.bytes, BmpFile(c.dib, uint32_t(i.BitsOffset)));
    }
}

// A delta skips pixels, which keep the first colour; rows past the end of
// the data stay as they are.
TEST(Images, RunLengthDeltas) {
    Bytes b;
    b.u32(40).u32(4).u32(2).u16(1).u16(8).u32(1).u32(0).u32(0).u32(0).u32(3).u32(0);
    b.u32(0x000000).u32(0x0000FF).u32(0x00FF00);
    // The coordinates in this note count rows from the bottom. After one pixel x is 1; the delta
    // adds 2 and one row, giving x = 3. The run of two then has room for one pixel only, the rest
    // lying past the width of 4.
    b.u8(1).u8(1).u8(0).u8(2).u8(2).u8(1).u8(2).u8(2).u8(0).u8(1);  // (0,0)=1, delta to (3,1), 2
    const QImage img = DecodeDib(b.b, false);
    // QImage counts rows from the top, so y = 1 is the first row in the data. qRgb is opaque, so
    // skipped pixels must be opaque black too.
    EXPECT_EQ(img.pixel(0, 1), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(3, 1), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(3, 0), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(2, 0), qRgb(0, 0, 0));
}

TEST(Images, IconsAndCursorsFromIcotool) {
    if (!HaveTool("icotool")) GTEST_SKIP() << "icoutils missing";
    const std::string dir = NewDir("ico");
    // The colour counts fit the depths, and below 32 bits transparency is all or nothing, so the
    // source pictures must come back exactly.
    const struct {
        const char* name;
        QImage image;
        int depth;
        bool cursor;
    } cases[] = {
        {"i1", Pattern(16, 16, 2, false), 1, false},   {"i4", Pattern(16, 16, 12, true), 4, false},
        {"i8", Pattern(24, 24, 100, false), 8, false}, {"i32", Pattern(32, 32, 200, true), 32, false},
        {"c4", Pattern(32, 32, 9, true), 4, true},
    };
    std::string rc;
    int id = 1;
    for (const auto& c : cases) {
        const std::string png = dir + "/" + c.name + ".png";
        ASSERT_TRUE(c.image.save(QString::fromStdString(png), "PNG"));
        const std::string out = dir + "/" + c.name + (c.cursor ? ".cur" : ".ico");
        std::vector<std::string> args{"icotool", "-c", "-b", std::to_string(c.depth), "-o", out};
        if (c.cursor) args.insert(args.end(), {"--cursor", "--hotspot-x=5", "--hotspot-y=10"});
        args.push_back(png);
        ASSERT_EQ(RunTool(args).rc, 0) << c.name;
        rc += std::to_string(id++) + (c.cursor ? " CURSOR \"" : " ICON \"") + c.name +
              (c.cursor ? ".cur\"\n" : ".ico\"\n");
    }
    TExeImage pe(BuildPe(dir, rc));
    const auto icons = ItemsOf(pe, "ICON");
    const auto cursors = ItemsOf(pe, "CURSOR");
    ASSERT_EQ(icons.size(), 4u);
    ASSERT_EQ(cursors.size(), 1u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(cases[i].name);
        // The cursor is last in `cases`, so the four icons keep the same index in both lists.
        const TResourceItem* item = i < 4 ? icons[i] : cursors[0];
        QImage ours;
        item->AssignTo(ours);
        ExpectSamePixels(ours, cases[i].image);
        const std::string saved = dir + "/saved-" + cases[i].name + (cases[i].cursor ? ".cur" : ".ico");
        item->SaveToFile(saved);
        const std::string listed = RunTool({"icotool", "-l", saved}).out;
        const std::string size = std::to_string(cases[i].image.width());
        const std::string expect = std::string(cases[i].cursor ? "--cursor" : "--icon") + " --index=1 --width=" + size +
                                   " --height=" + size + " --bit-depth=" + std::to_string(cases[i].depth);
        // rfind with position 0 matches only at the very start, so the listing must begin with
        // this text.
        EXPECT_EQ(listed.rfind(expect, 0), 0u) << listed;
        if (cases[i].cursor) {
            // A cursor resource keeps its hotspot ahead of the picture, while a .cur file has it
            // in the directory entry; saving must carry it across.
            EXPECT_NE(listed.find("--hotspot-x=5 --hotspot-y=10"), std::string::npos) << listed;
        }
        // icotool takes the picture back out as the same pixels.
        const std::string back = dir + "/back-" + cases[i].name + ".png";
        ASSERT_EQ(RunTool({"icotool", "-x", "-o", back, saved}).rc, 0);
        ExpectSamePixels(QImage(QString::fromStdString(back)), ours);
    }
}

TEST(Images, PngIcons) {
    const std::string dir = NewDir("png");
    const QImage big = Pattern(256, 256, 200, true);
    ASSERT_TRUE(big.save(QString::fromStdString(dir + "/big.png"), "PNG"));
    // -r stores the PNG as it is instead of turning it into a DIB, which brings the PNG path of
    // decoder and writer into play.
    ASSERT_EQ(RunTool({"icotool", "-c", "-r", dir + "/big.png", "-o", dir + "/big.ico"}).rc, 0);
    TExeImage pe(BuildPe(dir, "1 ICON \"big.ico\"\n"));
    const TResourceItem* icon = ItemsOf(pe, "ICON").at(0);
    QImage ours;
    icon->AssignTo(ours);
    ExpectSamePixels(ours, big);
    icon->SaveToFile(dir + "/saved.ico");
    // The directory's width and height are single bytes in which 0 stands for 256, so this listing
    // also proves the writer handles that size.
    EXPECT_EQ(RunTool({"icotool", "-l", dir + "/saved.ico"}).out.rfind("--icon --index=1 --width=256 --height=256", 0),
              0u);
}

// A PNG icon whose chunk claims more bytes than the icon holds is refused
// before Qt's decoder sees it, shown and saved alike; for a text chunk the
// decoder would take the claimed size (2 GB for 0x7FFFFFFF) before finding
// the bytes missing.
TEST(Images, PngIconsWithFalseChunkLengthsAreRefused) {
    const std::string dir = NewDir("pnglen");
    QImage picture = Pattern(32, 32, 200, true);
    picture.setText("Comment", "a text chunk");  // the chunk whose claim costs most
    ASSERT_TRUE(picture.save(QString::fromStdString(dir + "/i.png"), "PNG"));
    ASSERT_EQ(RunTool({"icotool", "-c", "-r", dir + "/i.png", "-o", dir + "/i.ico"}).rc, 0);
    const std::string good = BuildPe(dir, "1 ICON \"i.ico\"\n");
    const std::vector<uint8_t> bytes = ReadFile(good);
    const std::vector<uint8_t> png = ReadFile(dir + "/i.png");
    // The PNG lies unchanged inside the DLL, so its place can be found by comparing bytes.
    const auto at = std::search(bytes.begin(), bytes.end(), png.begin(), png.end());
    ASSERT_NE(at, bytes.end());
    const size_t start = size_t(at - bytes.begin());
    {
        // The untouched icon must pass first; otherwise the refusals below would prove nothing
        // about the changed length.
        TExeImage pe(good);
        const std::vector<uint8_t> data = ItemsOf(pe, "ICON").at(0)->ReadData();
        const auto info = CheckPng(data);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->Width, 32u);
        EXPECT_LE(info->RawBytes, data.size() * kDeflateMaxRatio);
    }
    const char* const chunks[] = {"tEXt", "IDAT", "IEND"};
    for (const char* chunk : chunks)
        for (const uint32_t claim : {0x33000025u, 0x7FFFFFFFu}) {
            SCOPED_TRACE(std::string(chunk) + " " + std::to_string(claim));
            auto bad = bytes;
            // The search starts at the icon, so the same letters elsewhere in the DLL are not hit;
            // chunk + 4 leaves out the closing NUL.
            const auto type = std::search(bad.begin() + std::ptrdiff_t(start), bad.end(), chunk, chunk + 4);
            ASSERT_NE(type, bad.end());
            // A chunk's length is the four bytes before its type, highest byte first: 0x33000025
            // is written as 33 00 00 25.
            for (int i = 0; i < 4; ++i) *(type - 4 + i) = uint8_t(claim >> (24 - 8 * i));
            WriteFile(dir + "/bad.dll", bad);
            TExeImage pe(dir + "/bad.dll");
            const TResourceItem* icon = ItemsOf(pe, "ICON").at(0);
            EXPECT_FALSE(CheckPng(icon->ReadData()));
            QImage shown;
            EXPECT_THROW(icon->AssignTo(shown), EInvalidGraphic);
            EXPECT_THROW(icon->SaveToFile(dir + "/saved.ico"), EInvalidGraphic);
            // The check has to come before the file is created, so that a refused save leaves
            // nothing behind.
            EXPECT_FALSE(std::filesystem::exists(dir + "/saved.ico"));
        }
}

// Bad pictures raise the picture error; sizes from the header never make
// an allocation larger than the data can fill.
TEST(Images, MalformedPicturesAreRefused) {
    auto header = [](int32_t w, int32_t h, uint16_t bpp, uint32_t comp, uint32_t used = 0) {
        Bytes b;
        b.u32(40).u32(uint32_t(w)).u32(uint32_t(h)).u16(1).u16(bpp).u32(comp).u32(0).u32(0).u32(0).u32(used).u32(0);
        return b.b;
    };
    // Apart from the two cases that change it, the header stands alone, with no table or pixels.
    // The 1-bit picture claims 30000 rows of 3752 bytes, over 112 million in all, and the cut
    // palette claims 200 entries, or 800 bytes.
    const struct {
        const char* what;
        std::vector<uint8_t> dib;
    } cases[] = {
        {"empty", {}},
        {"header size 20", Bytes().u32(20).fill(16).b},
        {"header cut",
         [&] {
             auto h = header(4, 4, 24, 0);
             // The size field still says 40, though only 30 bytes are left.
             h.resize(30);
             return h;
         }()},
        {"huge picture, few bytes", header(30000, 30000, 1, 0)},
        {"huge run-length picture",
         [&] {
             auto h = header(30000, 30000, 8, 1, 2);
             // Two table entries and an end mark. Run-length data may be much shorter than its
             // picture, so the size cannot be checked against plain row lengths as in the case
             // before.
             h.insert(h.end(), {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 1});
             return h;
         }()},
        {"width 0", header(0, 4, 24, 0)},
        {"negative width", header(-4, 4, 24, 0)},
        {"7 bits", header(4, 4, 7, 0)},
        {"JPEG", header(4, 4, 24, 4)},
        {"palette cut", header(4, 4, 8, 0, 200)},
        {"bit fields on 24 bits", header(4, 4, 24, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(DecodeDib(c.dib, false), EInvalidGraphic);
        EXPECT_THROW(DecodeDib(c.dib, true), EInvalidGraphic);
    }
    EXPECT_THROW(IconFromResource(std::vector<uint8_t>{1, 2}, false), EInvalidGraphic);
    // A complete PNG signature, then two bytes: enough to be taken for a PNG, too few for even one
    // chunk.
    const std::vector<uint8_t> badPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0};
    EXPECT_THROW(IconFromResource(badPng, true), EInvalidGraphic);
    TMemoryOut out;
    EXPECT_THROW(SaveIconFile(out, std::vector<uint8_t>{1, 2, 3}, true), EInvalidGraphic);
    // The data must be checked before the first byte goes out, or a failed save would leave half a
    // header in the stream.
    EXPECT_TRUE(out.bytes.empty());
}
