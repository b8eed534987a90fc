// The interface through which the kinds of resource that keep files of
// their own (message tables, data files, popup help texts, bitmaps, icons,
// cursors) join the project's database, binary files, script and unit. The
// project calls them in the order each file asks for.
#pragma once

#include <cstdint>

class TResStream;

class TResKind {
  public:
    virtual ~TResKind() = default;
    // Whether the kind has anything to save or compile.
    virtual bool HasEntries() const = 0;
    // The database section(s) with tag, body and end tag; the project adds the
    // section end marker.
    virtual void WriteSection(TResStream& S) const = 0;
    // Reads the body of a section whose tag (already read) is Tag.
    virtual void ReadSection(uint32_t Tag, TResStream& S) = 0;
    virtual void WriteRes32(TResStream& S) = 0;
    virtual void WriteRes16(TResStream& S) = 0;
    virtual void WriteRcLines(TResStream&) const {}
    virtual void WriteConstLines(TResStream&) const {}
};
