// The settings store's own SQLite file layer: SQLite's own files, opened
// only where they are what the store checked (see StoreVfs.cpp).
#pragma once

#include <string>
#include <sys/stat.h>

namespace storevfs {

// The layer's name for sqlite3_open_v2, registered on first use.
const char* Name();

// The URI query ("?...") that holds the file the store checked at its path,
// for the layer to open that file and no other; an empty one when nothing
// was there, so that only a regular file is taken (or made).
std::string CheckedQuery(const struct stat& checked);

// Why the layer last refused a file on this thread, taken away: empty when
// it refused none since the last call.
struct Refusal {
    std::string file;       // what was refused
    std::string kind;       // "" for the store itself, else "journal" or "shared-memory file"
    std::string why;        // "not a regular file", "another user's file", ...
    bool replaced = false;  // the store: another regular file than the one checked
};
Refusal TakeRefusal();

}  // namespace storevfs
