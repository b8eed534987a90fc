// Temporary file + fsync + rename, the one way our code replaces files.
#include "rtl/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates "<dir>/.<name>.<random>.tmp" exclusively; the name never collides
// with an existing file, and umask applies as for any new file.
int CreateTemp(const std::string& path, std::string& tempName) {
  size_t slash = path.rfind('/');
  std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    static const char kHex[] = "0123456789abcdef";
    uint64_t r = (static_cast<uint64_t>(rd()) << 32) ^ rd();
    for (int i = 0; i < 16; ++i) suffix[i] = kHex[(r >> (4 * i)) & 15];
    suffix[16] = 0;
    tempName = prefix + "." + base + "." + suffix + ".tmp";
    int fd = ::open(tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int OpenTemp(const std::string& path, std::string& tempName) {
  if (path.empty() || path.back() == '/') throw EFCreateError("Cannot create file " + path);
  int fd = CreateTemp(path, tempName);
  if (fd < 0) throw EFCreateError("Cannot create file " + path);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
  return fd;
}

}  // namespace

TAtomicFileStream::TAtomicFileStream(const std::string& path)
    : TFileStream(-1, std::string()), target_(path) {
  std::string temp;
  int fd = OpenTemp(path, temp);
  Adopt(fd, temp);
}

TAtomicFileStream::~TAtomicFileStream() {
  if (!done_) {
    CloseHandle();
    ::unlink(FileName().c_str());
  }
}

void TAtomicFileStream::Commit() {
  if (done_) return;
  Flush();  // on failure the destructor removes the temporary
  int fd = ReleaseHandle();
  bool ok = ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;  // the descriptor is gone whatever close returned
  if (!ok || ::rename(FileName().c_str(), target_.c_str()) != 0) {
    ::unlink(FileName().c_str());
    done_ = true;
    throw EWriteError("Stream write error");
  }
  done_ = true;
  int dfd = ::open(DirOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

void AtomicWriteFile(const std::string& path, const std::function<void(TStream&)>& writer) {
  TAtomicFileStream s(path);
  writer(s);
  s.Commit();
}
