// A library with nothing but a resource image and two exported functions,
// so that tests can find its file through a symbol's address.
#include "winapi/ModuleResources.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) int qv_restest_anchor() { return 42; }

// Copies the file name that ThisModuleFile() finds from inside the library.
extern "C" __attribute__((visibility("default"))) void qv_restest_module_file(char* buffer, int size) {
    std::string f = winapi::ThisModuleFile();
    std::strncpy(buffer, f.c_str(), static_cast<size_t>(size) - 1);
    buffer[size - 1] = 0;
}
