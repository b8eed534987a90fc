// Feeds arbitrary bytes to the ELF export check, as an image in memory.
#include "winapi/ElfExports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    winapi::ElfImageExportsSymbol(data, size, "INITEXPERT0016");
    winapi::ElfImageExportsSymbol(data, size, "");
    return 0;
}
