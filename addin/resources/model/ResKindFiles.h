// Pieces that data files and images share: the oldest database form of
// their sections, the first bytes of a file, and the word dump of a file in
// the resource script.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TResStream;

// One entry of the oldest section form.
struct TOldRecord {
    uint16_t Id = 0;
    std::string Name, FileName, Letters;
};

// Reads tagged records (1 id, 2 name, 3 file, 4 option letters) up to
// EndTag and hands over one entry per round of fields; a field a round lacks
// keeps the value before. A record of any other field number stops the read
// with a format error, so the reader never meets the same header twice.
void ReadOldRecords(TResStream& S, uint32_t EndTag, const std::function<void(const TOldRecord&)>& OnEntry);

// Up to Max bytes from the start of a file (fewer when it is shorter).
std::vector<uint8_t> ReadFileHead(const std::string& Path, size_t Max);

// The file as 16-bit little-endian words, one script line each ("0x%.4X,"
// and no comma after the last word), with a line of two spaces before every
// group of eight; read in pieces of 16384 bytes, the count of eight starting
// again with each piece. An odd file gets a zero byte to fill its last word.
void DumpFileWords(const std::string& Path, const std::function<void(const std::string&)>& Line);
