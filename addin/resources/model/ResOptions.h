// The load and memory options that data files, bitmaps, icons and cursors
// share (option letters, the stored flag word, the memory flags of binary
// resource files and the words of the resource script), and the entry
// headers that name a resource by text instead of by number.
#pragma once

#include <cstdint>
#include <string>

class TResStream;

// Flag bits of the stored word.
constexpr uint16_t rfAlways = 0x0001;
constexpr uint16_t rfPreload = 0x0002;
constexpr uint16_t rfMoveable = 0x0008;
constexpr uint16_t rfDiscardable = 0x0010;
// OMD: load on call, movable, discardable.
constexpr uint16_t rfDefault = 0x0019;

uint16_t LettersToFlags(const std::string& Letters);
std::string FlagsToLetters(uint16_t Flags);
uint16_t FlagsToMemoryFlags(uint16_t Flags);
std::string RcOptionWords(const std::string& Keyword, uint16_t Flags);

// A 32-bit entry header whose name is Name (UTF-16 from code page 1252,
// cut to 255 characters); the header size counts the bytes written. Returns
// where the header stands; EndRes32 fills in the data size.
int64_t BeginNamedRes32(TResStream& S, uint16_t Type, const std::string& Name, uint16_t MemoryFlags,
                        uint16_t LanguageId);
// The matching 16-bit header (0xFF, type, the name and its zero, flags,
// size); EndNamedRes16 fills in the size.
int64_t BeginNamedRes16(TResStream& S, uint16_t Type, const std::string& Name, uint16_t MemoryFlags);
void EndNamedRes16(TResStream& S, int64_t Header);
// Data size of a 32-bit entry: the bytes written after its header, padding
// not counted; the caller pads afterwards.
void EndRes32Data(TResStream& S, int64_t Header);
