// Files for the tests: the test's private work folder (set by CTest), and
// writing and reading a file whole, as bytes. Two ways to write: one that
// makes the folders above the file, for tests that lay out a tree, and one
// that writes into the folder as it is, for tests whose fixture must not be
// changed by the writing (a folder that is meant to be missing stays so).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qvtest {

inline std::filesystem::path WorkFolder() { return std::filesystem::path(std::getenv("QV_TEST_WORK_DIR")); }

// The work folder as a string, or /tmp when the program runs outside CTest
// (the engine's tests are also run by hand).
inline std::string ScratchFolder() {
    const char* d = std::getenv("QV_TEST_WORK_DIR");
    return d && *d ? std::string(d) : std::string("/tmp");
}

// Makes the folders above the file as needed.
inline void Write(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Makes no folder: in a missing folder nothing is written.
inline void WriteInExistingFolder(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes a file of that name in the scratch folder; returns its path.
inline std::string WriteScratch(const std::string& name, const std::string& bytes) {
    const std::string path = ScratchFolder() + "/" + name;
    WriteInExistingFolder(path, bytes);
    return path;
}

inline std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qvtest
