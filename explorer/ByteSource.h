// The explorer's names for the platform's bounded reader and output
// streams, and the one limit of its own: how much of a resource it holds.
#pragma once

#include "bytes/ByteSource.h"

#include <cstdint>

namespace lanterix {

using bytes::EReadError;
using bytes::EWriteError;
using bytes::GetU16;
using bytes::GetU32;
using bytes::TByteSource;
using bytes::TByteView;
using bytes::TCachedReader;
using bytes::TFileOut;
using bytes::TFileSource;
using bytes::TMemoryOut;
using bytes::TMemorySource;
using bytes::TOutStream;
using bytes::TPagedView;

// The most one resource may hold in memory: a larger one is refused with
// the read error when it is shown or saved, whatever the file declares.
constexpr uint64_t kMaxResourceBytes = 256ull << 20;

}  // namespace lanterix
