// The PNG check: chunks that claim more than the data holds, headers that
// are not PNG's, and pictures larger than their compressed rows can give
// are refused before a decoder allocates anything; the rows a passing image
// must give are worked out, interlaced passes included.
#include "bytes/PngCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace bytes;

namespace {

void Put32BE(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

// A chunk with a length field of its own choosing and a zero CRC (the check
// leaves CRCs to the decoder).
void Chunk(std::vector<uint8_t>& v, const char* type, std::vector<uint8_t> data, int64_t claimed = -1) {
    Put32BE(v, claimed < 0 ? uint32_t(data.size()) : uint32_t(claimed));
    v.insert(v.end(), type, type + 4);
    v.insert(v.end(), data.begin(), data.end());
    Put32BE(v, 0);
}

std::vector<uint8_t> Header(uint32_t w, uint32_t h, uint8_t depth, uint8_t color, uint8_t interlace = 0) {
    std::vector<uint8_t> d;
    Put32BE(d, w);
    Put32BE(d, h);
    d.insert(d.end(), {depth, color, 0, 0, interlace});
    return d;
}

struct Png {
    std::vector<uint8_t> ihdr = Header(1, 1, 8, 6);
    size_t idat = 12;
    int64_t idatClaim = -1;
    bool text = false;  // an ancillary chunk before the data
    int64_t textClaim = -1;
    bool end = true;
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> v = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        Chunk(v, "IHDR", ihdr);
        if (text) Chunk(v, "tEXt", {'k', 0, 'v'}, textClaim);
        Chunk(v, "IDAT", std::vector<uint8_t>(idat, 0x78), idatClaim);
        if (end) Chunk(v, "IEND", {});
        return v;
    }
};

}  // namespace

TEST(PngCheck, RefusesWhatTheBytesCannotHold) {
    auto with = [](auto change) {
        Png p;
        change(p);
        return p;
    };
    const struct {
        const char* why;
        Png png;
        bool ok;
    } cases[] = {
        {"a whole image", Png(), true},
        {"an ancillary chunk", with([](Png& p) { p.text = true; }), true},
        {"IDAT claiming 0x33000025 bytes", with([](Png& p) { p.idatClaim = 0x33000025; }), false},
        {"IDAT claiming 0x7FFFFFFF bytes", with([](Png& p) { p.idatClaim = 0x7FFFFFFF; }), false},
        {"a length beyond the format's", with([](Png& p) { p.idatClaim = 0x80000000u; }), false},
        {"IDAT one byte longer than the data", with([](Png& p) { p.idatClaim = 13; }), false},
        {"tEXt claiming 0x33000025 bytes", with([](Png& p) { p.text = true, p.textClaim = 0x33000025; }), false},
        {"no IEND", with([](Png& p) { p.end = false; }), false},
        {"no IDAT data", with([](Png& p) { p.idat = 0; }), false},
        {"a short header", with([](Png& p) { p.ihdr.pop_back(); }), false},
        {"no width", with([](Png& p) { p.ihdr = Header(0, 1, 8, 6); }), false},
        {"colour type 2 of 4 bits", with([](Png& p) { p.ihdr = Header(1, 1, 4, 2); }), false},
        {"palette of 16 bits", with([](Png& p) { p.ihdr = Header(1, 1, 16, 3); }), false},
        {"interlace method 2", with([](Png& p) { p.ihdr = Header(1, 1, 8, 6, 2); }), false},
        {"60000 x 60000 in 12 bytes of data", with([](Png& p) { p.ihdr = Header(60000, 60000, 8, 6); }), false},
        // One gray row of W bytes and its filter byte from 1 byte of data:
        // deflate gives at most 1032.
        {"rows at deflate's best ratio", with([](Png& p) { p.ihdr = Header(1031, 1, 8, 0), p.idat = 1; }), true},
        {"rows past deflate's best ratio", with([](Png& p) { p.ihdr = Header(1032, 1, 8, 0), p.idat = 1; }), false},
        {"sides at the format's limit", with([](Png& p) { p.ihdr = Header(0x7FFFFFFF, 0x7FFFFFFF, 16, 6); }), false},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = c.png.Bytes();
        EXPECT_TRUE(IsPng(bytes)) << c.why;
        EXPECT_EQ(CheckPng(bytes).has_value(), c.ok) << c.why;
    }
    const std::vector<uint8_t> cut = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A};
    EXPECT_FALSE(IsPng(cut));
    EXPECT_FALSE(CheckPng(cut));
}

// What a passing image's decoder has to allocate is its rows: one filter
// byte and the packed pixels per row, per pass when interlaced.
TEST(PngCheck, RowsOfPlainAndInterlacedImages) {
    const struct {
        std::vector<uint8_t> ihdr;
        uint64_t raw;
    } cases[] = {
        {Header(1, 1, 8, 6), 5},
        {Header(3, 2, 16, 2), 2 * (1 + 18)},
        {Header(9, 2, 1, 0), 2 * (1 + 2)},
        {Header(8, 8, 8, 0), 72},
        // Adam7 on 8 x 8: passes of 1x1, 1x1, 2x1, 2x2, 4x2, 4x4 and 8x4.
        {Header(8, 8, 8, 0, 1), 2 + 2 + 3 + 2 * 3 + 2 * 5 + 4 * 5 + 4 * 9},
        // A 1 x 1 interlaced image has only the first pass.
        {Header(1, 1, 8, 0, 1), 2},
    };
    for (const auto& c : cases) {
        Png p;
        p.ihdr = c.ihdr;
        const auto info = CheckPng(p.Bytes());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->RawBytes, c.raw);
        EXPECT_EQ(info->CompressedBytes, 12u);
        EXPECT_LE(info->RawBytes, info->CompressedBytes * kDeflateMaxRatio);
    }
}
