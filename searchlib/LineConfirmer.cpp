// The worker is a fork of the engine's process taken after the compile, so
// it already holds the compiled pattern and needs no protocol for it: it
// reads a length and that many bytes, searches them, and answers with
// re_search's result. It closes every descriptor but its channel, dies with
// its parent, and exits when the channel closes. Its memory is held to its
// current data size plus the budget before each line, so that a search that
// would take gigabytes fails inside the worker (re_search returns -2, or
// the worker dies) instead of taking the host down.
#include "LineConfirmer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace sievex {

namespace {

bool readAll(int fd, void* dst, size_t n) {
    auto* p = static_cast<char*>(dst);
    while (n > 0) {
        ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool sendAll(int fd, const void* src, size_t n) {
    auto* p = static_cast<const char*>(src);
    while (n > 0) {
        ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// The process's data size (what RLIMIT_DATA counts) in bytes, or 0.
uint64_t dataSize() {
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[4096];
    size_t n = 0;
    ssize_t r;
    while (n < sizeof text - 1 && (r = ::read(fd, text + n, sizeof text - 1 - n)) > 0) n += static_cast<size_t>(r);
    ::close(fd);
    text[n] = '\0';
    const char* v = std::strstr(text, "\nVmData:");
    return v ? std::strtoull(v + 8, nullptr, 10) * 1024 : 0;
}

void limitMemory(size_t budget) {
    const uint64_t used = dataSize();
    if (used == 0) return;
    rlimit lim{};
    if (getrlimit(RLIMIT_DATA, &lim) != 0) return;
    rlim_t want = static_cast<rlim_t>(used + budget);
    if (lim.rlim_max != RLIM_INFINITY) want = std::min(want, lim.rlim_max);
    lim.rlim_cur = want;
    setrlimit(RLIMIT_DATA, &lim);
}

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Processor time used by a process, in milliseconds, or -1.
int64_t cpuMs(clockid_t clock) {
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return -1;
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

bool LineConfirmer::startWorker() {
    // The worker must find the C locale made: creating it takes locks that
    // another thread of the parent may have held at the fork.
    CLocaleScope::cLocale();
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        error_ = errno;
        return false;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        error_ = errno;
        ::close(sv[0]);
        ::close(sv[1]);
        return false;
    }
    if (pid == 0) {
        ::close(sv[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        serve(sv[1]);
    }
    ::close(sv[1]);
    pid_ = pid;
    fd_ = sv[0];
    return true;
}

void LineConfirmer::serve(int fd) {
    // Only the channel stays open (standard error too, for the sanitizers'
    // reports): the worker must hold none of the host's files or sockets.
    if (fd != 3) {
        if (dup2(fd, 3) != 3) _exit(1);
        fd = 3;
    }
    syscall(SYS_close_range, 4u, ~0u, 0u);
    char* line = nullptr;
    size_t capacity = 0;
    for (;;) {
        uint64_t length = 0;
        if (!readAll(fd, &length, sizeof length)) _exit(0);
        if (length + 1 > capacity) {
            std::free(line);
            capacity = static_cast<size_t>(length) + 1;
            line = static_cast<char*>(std::malloc(capacity));
            if (!line) _exit(1);
        }
        if (!readAll(fd, line, static_cast<size_t>(length))) _exit(0);
        limitMemory(budget_.memory);
        const int32_t r = regex_.search(line, static_cast<size_t>(length));
        if (!sendAll(fd, &r, sizeof r)) _exit(0);
    }
}

void LineConfirmer::endWorker() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
}

LineConfirmer::Result LineConfirmer::confirm(const char* line, size_t length, const std::function<bool()>& stop) {
    if (length <= budget_.inPlaceLength) {
        const int r = regex_.search(line, length);
        error_ = ENOMEM;
        return r >= 0 ? Result::Match : r == -1 ? Result::NoMatch : Result::Failed;
    }
    error_ = EOVERFLOW;
    if (length > static_cast<size_t>(INT_MAX)) return Result::Failed;
    const uint64_t header = length;
    // A worker that has died since its last line (killed from outside) is
    // replaced once.
    bool sent = false;
    for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
        if (pid_ < 0 && !startWorker()) return Result::Failed;
        sent = sendAll(fd_, &header, sizeof header) && sendAll(fd_, line, length);
        if (!sent) {
            error_ = errno;
            endWorker();
        }
    }
    if (!sent) return Result::Failed;
    clockid_t clock{};
    const bool haveClock = clock_getcpuclockid(pid_, &clock) == 0;
    const int64_t cpuDeadline = haveClock ? cpuMs(clock) + budget_.milliseconds : -1;
    const int64_t deadline = nowMs() + (haveClock ? budget_.wallMilliseconds : budget_.milliseconds);
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int64_t left = deadline - nowMs();
        const int pr = ::poll(&p, 1, static_cast<int>(std::clamp<int64_t>(left, 0, 10)));
        if (pr > 0) {
            int32_t r = 0;
            if (!readAll(fd_, &r, sizeof r)) {
                // The worker died in the search: past its memory, or its
                // stack overflowed.
                endWorker();
                return Result::TooCostly;
            }
            return r >= 0 ? Result::Match : r == -1 ? Result::NoMatch : Result::TooCostly;
        }
        if (pr < 0 && errno != EINTR) {
            error_ = errno;
            endWorker();
            return Result::Failed;
        }
        if (stop && stop()) {
            endWorker();
            return Result::Stopped;
        }
        if (nowMs() >= deadline || (haveClock && cpuMs(clock) >= cpuDeadline)) {
            endWorker();
            return Result::TooCostly;
        }
    }
}

}  // namespace sievex
