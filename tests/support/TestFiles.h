// Files for the tests: the test's private work folder (set by CTest), and
// writing and reading a file whole, as bytes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qvtest {

inline std::filesystem::path WorkFolder() { return std::filesystem::path(std::getenv("QV_TEST_WORK_DIR")); }

// Makes the folders above the file as needed.
inline void Write(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qvtest
