// A scratch folder that an unprivileged user can enter, for the tests that
// drop root to user 65534 to see a file mode bind: the test's own work
// folder lies in the build folder, which may sit below one that other users
// cannot enter (a checkout in /root), and the child would fail before it
// tested anything. The folder is made fresh under the temporary folder
// (TMPDIR, else /tmp), open to all for reading and entering, and removed
// with everything in it at the end.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace qvtest {

class ReachableFolder {
  public:
    explicit ReachableFolder(const std::string& name) {
        const char* t = std::getenv("TMPDIR");
        std::string pattern = std::string(t && *t == '/' ? t : "/tmp") + "/qv-" + name + "-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data()) && ::chmod(buf.data(), 0755) == 0) path_ = buf.data();
    }
    ~ReachableFolder() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ReachableFolder(const ReachableFolder&) = delete;
    ReachableFolder& operator=(const ReachableFolder&) = delete;

    // Empty when the folder could not be made.
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace qvtest
