// Which symbols a shared library exports, read from its ELF dynamic symbol
// table as the loader finds them (through the program headers' dynamic
// segment and the hash tables, not the section headers) without loading it: loading runs the library's initialisers,
// which a check before loading must not do. The reader trusts no number in the file: every table is checked against the
// file's size and read under a cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace winapi {

// True when the regular file at Path is an ELF shared object or executable
// of this process's class, byte order and machine (one the loader could
// take) in which the loader's look-up of Name (as dlsym makes it) finds a
// defined global or weak symbol of default or protected visibility. Anything else (no file, not regular,
// not ELF, built for another machine, damaged tables, symbol absent or
// undefined) gives false.
bool ElfExportsSymbol(const std::string& Path, const std::string& Name);

// The same check on a file the caller has open (read with positioned
// reads; the descriptor stays open and its offset is not moved).
bool ElfFileExportsSymbol(int Fd, const std::string& Name);

// The same check on an image already in memory (the fuzz target's way in).
bool ElfImageExportsSymbol(const uint8_t* Data, size_t Size, const std::string& Name);

}  // namespace winapi
