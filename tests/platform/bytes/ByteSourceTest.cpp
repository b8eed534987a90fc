// The bounded reader: fields at and past the end of a block, offsets that
// would wrap in 64 bits, the cursor's moving reads and UTF-16 text, reads
// that cross the paged view's pages, and files that are not regular files.
#include "bytes/ByteSource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace bytes;

namespace {

// Byte i holds 7i + 1 modulo 256. As 7 is odd, no value comes twice within 256 bytes, so a read
// that is a few bytes off gives a wrong value.
std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 1);
    return v;
}

// The fallback to /tmp applies only when the variable is unset; a value that is set is used as it
// stands.
std::string WorkDir() {
    const char* w = std::getenv("QV_TEST_WORK_DIR");
    return w ? w : "/tmp";
}

}  // namespace

TEST(ByteView, FieldsInsideAreReadLittleEndianAndFieldsOutsideThrowTheGivenText) {
    const uint8_t b[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    const TByteView v(b, sizeof b, "Bad file");
    EXPECT_EQ(v.U8(7), 0x08);
    EXPECT_EQ(v.U16(6), 0x0807);
    EXPECT_EQ(v.U32(4), 0x08070605u);
    EXPECT_EQ(v.U32BE(0), 0x01020304u);
    EXPECT_EQ(v.U64(0), 0x0807060504030201ull);
    // Offsets in a sub-view count from its own start: 2 + 4 is offset 6 of the block, the bytes 07
    // 08.
    EXPECT_EQ(v.Sub(2, 6).U16(4), 0x0807);
    // An offset equal to the size is allowed and gives an empty view.
    EXPECT_EQ(v.From(8).Size(), 0u);

    struct Case {
        uint64_t offset, length;
        bool holds;
    };
    // The last three rows wrap if offset and length are simply added: UINT64_MAX + 1 gives 0, and
    // UINT64_MAX - 3 + 8 gives 4, both of which would look like an end inside the 8 bytes.
    const Case cases[] = {
        {0, 8, true},  {8, 0, true},           {7, 1, true},           {7, 2, false},
        {9, 0, false}, {UINT64_MAX, 1, false}, {1, UINT64_MAX, false}, {UINT64_MAX - 3, 8, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(v.Holds(c.offset, c.length), c.holds) << c.offset << "+" << c.length;
        if (c.holds)
            EXPECT_NO_THROW(v.Span(c.offset, c.length));
        else
            EXPECT_THROW(v.Span(c.offset, c.length), EReadError) << c.offset << "+" << c.length;
    }
    try {
        // Needs bytes 6 to 9 of a block that ends after byte 7.
        v.U32(6);
        FAIL() << "a field past the end was read";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Bad file");
    }
    EXPECT_THROW(v.U64(1), EReadError);
    // The end of this field, UINT64_MAX - 1 + 4, wraps to 2.
    EXPECT_THROW(v.U32BE(UINT64_MAX - 1), EReadError);
    EXPECT_THROW(v.Sub(4, 5), EReadError);
}

TEST(ByteCursor, ReadsMoveOnAndAFailedReadKeepsThePositionAndTheFamily) {
    const uint8_t b[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 'h', 'i'};
    // The cursor starts at offset 1, yet positions count from the start of the block: 1 + 1 + 2 +
    // 4 gives the 8 checked below, with Peek adding nothing.
    TByteCursor c(b, 1, "Bad frame");
    EXPECT_EQ(c.U8(), 0x02);
    EXPECT_EQ(c.U16(), 0x0403);
    EXPECT_EQ(c.Peek(), 0x05);
    EXPECT_EQ(c.U32(), 0x08070605u);
    EXPECT_EQ(c.Position(), 8u);
    c.Seek(2);
    EXPECT_EQ(c.U64(), 0x0A09080706050403ull);
    EXPECT_EQ(c.Chars(2), "hi");
    EXPECT_EQ(c.Remaining(), 0u);

    // Each read that does not fit throws the cursor's text as the stream
    // read error of the class library, and takes nothing.
    c.Seek(9);
    // From position 9 only 3 of the 12 bytes are left, so 4 are too many. The UTF-16 count is 2^63
    // units, whose byte length wraps to 0 in 64 bits, and 13 is one past the last position.
    for (auto read : std::initializer_list<void (*)(TByteCursor&)>{
             [](TByteCursor& k) { k.U32(); }, [](TByteCursor& k) { k.Skip(4); },
             [](TByteCursor& k) { k.Bytes(UINT64_MAX); }, [](TByteCursor& k) { k.Utf16(UINT64_MAX / 2 + 1); },
             [](TByteCursor& k) { k.Seek(13); }}) {
        try {
            read(c);
            ADD_FAILURE() << "a read past the end succeeded";
        } catch (const EStreamError& e) {
            EXPECT_NE(dynamic_cast<const EReadError*>(&e), nullptr);
            EXPECT_STREQ(e.what(), "Bad frame");
        }
        EXPECT_EQ(c.Position(), 9u);
    }
    EXPECT_THROW(TByteCursor(b, 13), EReadError);
    uint8_t out[4];
    PutU32(out, 0xA1B2C3D4u);
    EXPECT_EQ(TByteCursor(out).U32(), 0xA1B2C3D4u);
}

TEST(ByteCursor, Utf16IsLittleEndianAndTheTerminatedFormStopsAtNulOrTheLastWholeUnit) {
    const uint8_t text[] = {'A', 0, 0xAC, 0x20, 0, 0, 'B', 0};
    TByteCursor c(text);
    // The count is in 16-bit units, so 2 takes four bytes; AC 20 is read as 0x20AC.
    EXPECT_EQ(c.Utf16(2), u"A\u20AC");
    c.Seek(0);
    EXPECT_EQ(c.Utf16Z(), u"A\u20AC");
    EXPECT_EQ(c.Position(), 6u);  // past the NUL
    EXPECT_EQ(c.Utf16Z(), u"B");  // no NUL: up to the end
    const uint8_t odd[] = {'x', 0, 'y'};
    TByteCursor o(odd);
    EXPECT_EQ(o.Utf16Z(), u"x");
    EXPECT_EQ(o.Remaining(), 1u);  // half a unit is left unread
    EXPECT_THROW(o.Utf16(1), EReadError);
}

TEST(PagedView, ReadsAcrossPagesInsideItsRegionAndNothingBeyond) {
    const std::vector<uint8_t> bytes = Counting(3 * 4096 + 100);
    TMemorySource src(bytes);
    // A region that starts inside the source and ends before its end.
    const uint64_t start = 10, size = bytes.size() - 20;
    TPagedView v(&src, start, size, "Region error");
    // Eight bytes from 4093, 4095 and 8190 run over a multiple of 4096 counted from the region's
    // start; size - 8 is the last offset where a U64 fits.
    for (uint64_t at : {uint64_t(0), uint64_t(4093), uint64_t(4095), uint64_t(8190), size - 8}) {
        uint64_t want = 0;
        // Builds the value from the highest byte down, so the byte at the offset ends up lowest
        // and the casts below give the expected narrower fields.
        for (int k = 7; k >= 0; --k) want = (want << 8) | bytes[start + at + uint64_t(k)];
        EXPECT_EQ(v.U64(at), want) << at;
        EXPECT_EQ(v.U32(at), uint32_t(want)) << at;
        EXPECT_EQ(v.U16(at), uint16_t(want)) << at;
        EXPECT_EQ(v.U8(at), uint8_t(want)) << at;
    }
    std::vector<uint8_t> block = v.Block(4000, 5000);
    EXPECT_EQ(block, std::vector<uint8_t>(bytes.begin() + start + 4000, bytes.begin() + start + 9000));
    // The source still holds 10 bytes after the region, so it is the region's end that refuses
    // these reads.
    EXPECT_THROW(v.U8(size), EReadError);
    EXPECT_THROW(v.U64(size - 7), EReadError);
    EXPECT_THROW(v.Block(size - 1, 2), EReadError);
    EXPECT_THROW(v.U16(UINT64_MAX), EReadError);

    // A region that claims more than the source holds fails when read.
    TPagedView beyond(&src, bytes.size() - 4, 4096, "Region error");
    // The source does hold this byte, but the region's claim of 4096 bytes with only 4 left makes
    // even the first read throw.
    EXPECT_THROW(beyond.U8(0), EReadError);
}

TEST(Sources, BlocksAreCheckedBeforeTheyAreAllocated) {
    const std::vector<uint8_t> bytes = Counting(64);
    TSpanSource span(bytes);
    TMemorySource memory(bytes);
    // The casts give both pointers one type, which the braced list needs, so both sources go
    // through the same checks.
    for (TByteSource* src : {static_cast<TByteSource*>(&span), static_cast<TByteSource*>(&memory)}) {
        EXPECT_EQ(src->ReadBlock(60, 4), std::vector<uint8_t>(bytes.end() - 4, bytes.end()));
        EXPECT_THROW(src->ReadBlock(60, 5), EReadError);
        // A length that would need exabytes is refused, not allocated.
        EXPECT_THROW(src->ReadBlock(0, UINT64_MAX), EReadError);
        uint8_t b[4];
        // Unlike ReadBlock, ReadExact reports a range past the end by returning false: 62 + 4 is
        // over 64.
        EXPECT_FALSE(src->ReadExact(62, b, 4));
        EXPECT_TRUE(src->ReadExact(60, b, 4));
    }
}

TEST(FileSource, OpensOnlyRegularFilesAndNeverBlocksOnAFifo) {
    const std::string dir = WorkDir();
    const std::string file = dir + "/bytes.bin", fifo = dir + "/bytes.fifo";
    { std::ofstream(file, std::ios::binary) << "0123456789"; }
    // The temporary stream above is destroyed at the end of its statement, so the ten bytes are
    // written out before the file is opened.
    auto src = TFileSource::Open(file);
    ASSERT_TRUE(src);
    EXPECT_EQ(src->Size(), 10u);
    EXPECT_EQ(src->ReadBlock(8, 2), (std::vector<uint8_t>{'8', '9'}));
    EXPECT_THROW(src->ReadBlock(8, 3), EReadError);

    ::unlink(fifo.c_str());
    // mkfifo fails if the name exists, hence the unlink before it, which clears a FIFO left by a
    // run that stopped early.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody writes to the FIFO: a blocking open would never return.
    EXPECT_FALSE(TFileSource::Open(fifo));
    // A directory and a missing file are refused by an empty result, as the FIFO is, not by an
    // exception.
    EXPECT_FALSE(TFileSource::Open(dir));
    EXPECT_FALSE(TFileSource::Open(dir + "/missing.bin"));
    ::unlink(fifo.c_str());
    ::unlink(file.c_str());
}
