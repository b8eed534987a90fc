// The reader of 16-bit NE executables: MZ and NE headers, entry table and
// the resource table with every type and resource name, read by the shared
// walker. It returns result codes, not exceptions; the resource model turns
// them into messages. The resource data itself is read later by the model
// from the offsets kept.
#pragma once

#include "bytes/ByteSource.h"
#include "resdir/ResDir.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lanterix {

// Every read goes through the platform's bounded reader.
using namespace bytes;

using TNeNameInfo = resdir::TNeName;

// A type record as the walker reads it, with the size its name takes kept.
struct TNeTypeInfo : resdir::TNeType {
    uint32_t TypeNameSize = 0;
};

struct TNeImage {
    std::string FileName;
    uint32_t FileNameSize = 0;
    uint8_t DosHeader[64] = {};
    uint8_t NeHeader[64] = {};
    std::vector<uint8_t> EntryTable;
    uint32_t EntryTableSize = 0;
    uint16_t AlignShift = 0;
    std::vector<TNeTypeInfo> Types;  // file order

    uint16_t NeSignature() const { return GetU16(NeHeader); }
};

// Result codes of ReadNeImage.
enum : int {
    neOk = 0,
    neOpenFailed = -1,
    neNotMz = -2,
    neShortRead = -3,
    neNoMemory = -4,
    neNotNe = -5,  // an MZ file with something else than NE: try the PE reader
};

int ReadNeImage(const std::string& FileName, TNeImage& Image);
// The same over an already open source; FileName is only stored.
int ReadNeImage(TByteSource& File, const std::string& FileName, TNeImage& Image);
int ReadNeResourceTable(TCachedReader& File, TNeImage& Image);
void FreeNeImage(TNeImage& Image);

}  // namespace lanterix
