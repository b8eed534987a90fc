// The cursor preview decoder and the icon image choice. Cursor files are
// made by icotool from PNG pictures, so the masks' layout and row order come
// from an independent writer; cut and lying files must give an empty
// picture.
#include "RunTool.h"
#include "CurImage.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// QV_TEST_WORK_DIR must be set before the tests run, because the path is built straight from what
// getenv returns. A folder that already exists is no error.
fs::path WorkDir() {
    fs::path p = fs::path(std::getenv("QV_TEST_WORK_DIR")) / "cur_image";
    fs::create_directories(p);
    return p;
}

// Black top-left block, white band, transparent right edge: no row or
// column looks like another's mirror.
QImage Pattern(int Size) {
    QImage img(Size, Size, QImage::Format_ARGB32);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            // Later rules override earlier ones. For Size 32 the black block is x 0 to 15 by y 0
            // to 7, the columns from 24 on are transparent, and the dot sits at (1, 31).
            QRgb c = 0xFFFFFFFFu;
            if (x < Size / 2 && y < Size / 4) c = 0xFF000000u;
            if (x >= Size * 3 / 4) c = 0x00000000u;
            if (x == 1 && y == Size - 1) c = 0xFF000000u;  // one black dot in the last row
            img.setPixel(x, y, c);
        }
    return img;
}

// Saves Img as a PNG, lets icotool build Name from it and returns the bytes of the result. A
// repeated name overwrites the earlier files. The checks are EXPECT because ASSERT cannot be used
// in a function that returns a value.
std::vector<uint8_t> MakeFile(const QImage& Img, const std::string& Name, const std::vector<std::string>& Options) {
    const fs::path png = WorkDir() / (Name + ".png"), out = WorkDir() / Name;
    EXPECT_TRUE(Img.save(QString::fromStdString(png.string()), "PNG"));
    std::vector<std::string> args{"icotool", "-c", "-o", out.string()};
    args.insert(args.end(), Options.begin(), Options.end());
    args.push_back(png.string());
    std::string log;
    EXPECT_EQ(restest::RunTool(args, &log), 0) << log;
    std::ifstream f(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::vector<uint8_t> MonoCursor(int Size) {
    return MakeFile(Pattern(Size), "mono" + std::to_string(Size) + ".cur",
                    {"--cursor", "-b", "1", "-X", "3", "-Y", "4"});
}

// Red alone tells white from black here, since Pattern uses no other opaque colours; a fully
// transparent pixel is 0 whatever its colour.
uint32_t Expected(const QImage& Img, int x, int y) {
    const QRgb c = Img.pixel(x, y);
    return qAlpha(c) == 0 ? 0u : (qRed(c) ? 0xFFFFFFFFu : 0xFF000000u);
}

}  // namespace

TEST(CursorPreview, DecodesMonochromeCursorsTopRowFirst) {
    for (int size : {32, 16}) {
        const std::vector<uint8_t> bytes = MonoCursor(size);
        const TCursorPicture p = DecodeCursorPreview(bytes.data(), bytes.size());
        ASSERT_FALSE(p.Empty()) << size;
        ASSERT_EQ(p.Width, size);
        ASSERT_EQ(p.Height, size);
        const QImage want = Pattern(size);
        int wrong = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) wrong += p.Pixels[size_t(y * size + x)] != Expected(want, x, y);
        EXPECT_EQ(wrong, 0) << size;
        EXPECT_EQ(p.Pixels[size_t((size - 1) * size + 1)], 0xFF000000u) << "last row must come from the file's first";
    }
}

TEST(CursorPreview, RefusesWhatItCannotDraw) {
    const std::vector<uint8_t> colour = MakeFile(Pattern(32), "colour.cur", {"--cursor", "-b", "32"});
    const std::vector<uint8_t> big = MakeFile(Pattern(48), "big.cur", {"--cursor", "-b", "1"});
    const std::vector<uint8_t> icon = MakeFile(Pattern(32), "mono.ico", {"-b", "1"});
    for (const auto* bytes : {&colour, &big, &icon}) {
        // The 6-byte directory header and one 16-byte entry make 22 bytes. More than that shows
        // that icotool did write an image, so the refusal is not merely for an empty file.
        ASSERT_GT(bytes->size(), 22u);
        EXPECT_TRUE(DecodeCursorPreview(bytes->data(), bytes->size()).Empty());
    }
}

TEST(CursorPreview, CutOrLyingFilesGiveNoPicture) {
    const std::vector<uint8_t> good = MonoCursor(32);
    ASSERT_FALSE(DecodeCursorPreview(good.data(), good.size()).Empty());
    for (size_t n = 0; n < good.size(); ++n) {
        // A fresh buffer of exactly n bytes, so the sanitizers see a read past it.
        std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        ASSERT_TRUE(DecodeCursorPreview(cut.data(), cut.size()).Empty()) << n;
    }
    // Works on a copy of the good file and stores the low Width bytes of Value at At, lowest byte
    // first.
    auto patched = [&](size_t At, uint32_t Value, int Width) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < Width; ++i) b.at(At + size_t(i)) = uint8_t(Value >> (8 * i));
        return b;
    };
    // The directory entry begins at 6, with height at 7, byte count at 14 and image offset at 18;
    // the image header begins at 22. The short count 48 + 4 * 32 = 176 covers header, two-colour
    // palette and one 32-row mask, but not the second.
    const std::pair<const char*, std::vector<uint8_t>> lies[] = {
        {"byte count past the end", patched(14, 0xFFFFFFFFu, 4)},
        {"byte count too small for the masks", patched(14, 48 + 4 * 32, 4)},
        {"offset past the end", patched(18, 0x7FFFFFF0u, 4)},
        {"offset inside the directory", patched(18, 6, 4)},
        {"no images", patched(4, 0, 2)},
        {"image header of another size", patched(22, 12, 4)},
        {"height above 32", patched(7, 64, 1)},
        {"two bits per pixel", patched(22 + 14, 2, 2)},
    };
    for (const auto& [why, bytes] : lies) EXPECT_TRUE(DecodeCursorPreview(bytes.data(), bytes.size()).Empty()) << why;
}

TEST(IconImageChoice, NearestSizeFirstOfEquals) {
    TIconFile f;
    for (uint8_t w : {16, 48, 32, 0}) {
        TIconImage i;
        i.Width = i.Height = w;
        f.Images.push_back(i);
    }
    EXPECT_EQ(NearestIconImage(f, 32), 2u);
    EXPECT_EQ(NearestIconImage(f, 256), 3u);  // 0 stands for 256
    EXPECT_EQ(NearestIconImage(f, 40), 1u);   // 48 and 32 are as near; 48 comes first
    // Distance 15 to the 16-pixel image wins. Were the stored 0 taken as a size of zero, its
    // distance would be 1 and index 3 would win instead.
    EXPECT_EQ(NearestIconImage(f, 1), 0u);
}
