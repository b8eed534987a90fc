// The worker is a fork of the engine's process taken after the compile, so
// it already holds the compiled pattern and needs no protocol for it: it
// reads a batch (a count, the lengths, the lines' bytes), searches each
// line, and answers with re_search's results in one message. It closes
// every descriptor but its channel, dies with its parent, and exits when the
// channel closes. Its memory is held once, when it starts, to its data size
// then plus the budget, so that a search that would take gigabytes fails
// inside the worker (re_search returns -2, or the worker dies) instead of
// taking the host down; the batches it receives lie in a shared mapping,
// which that limit does not count.
//
// Each line keeps its own budget inside a batch: the worker counts the lines
// it begins in a page it shares with the engine, and the engine measures
// the worker's processor time from the moment it sees the count change.
#include "LineConfirmer.h"

#include "RegexShape.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sievex {

namespace {

// The worker answers a line it did not search (after one that failed).
constexpr int32_t kNotSearched = -3;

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

// Sends every byte of the pieces, IOV_MAX of them at a time.
bool sendPieces(int fd, std::vector<iovec>& pieces) {
    size_t at = 0;
    while (at < pieces.size()) {
        msghdr m{};
        m.msg_iov = pieces.data() + at;
        m.msg_iovlen = std::min<size_t>(pieces.size() - at, IOV_MAX);
        ssize_t r = ::sendmsg(fd, &m, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        auto sent = static_cast<size_t>(r);
        while (at < pieces.size() && sent >= pieces[at].iov_len) sent -= pieces[at++].iov_len;
        if (sent > 0) {
            pieces[at].iov_base = static_cast<char*>(pieces[at].iov_base) + sent;
            pieces[at].iov_len -= sent;
        }
        while (at < pieces.size() && pieces[at].iov_len == 0) ++at;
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

// The errors with which a sandbox or a process limit refuses a new process.
bool noProcessAllowed(int err) { return err == EAGAIN || err == EPERM || err == ENOSYS || err == EACCES; }

uint32_t loadStarted(const uint32_t* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }

}  // namespace

bool LineConfirmer::startWorker() {
    // The worker must find the C locale made: creating it takes locks that
    // another thread of the parent may have held at the fork.
    CLocaleScope::cLocale();
    void* page = ::mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        error_ = errno;
        return false;
    }
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        error_ = errno;
        ::munmap(page, sizeof(Progress));
        return false;
    }
    progress_ = static_cast<Progress*>(page);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        error_ = errno;
        ::close(sv[0]);
        ::close(sv[1]);
        ::munmap(page, sizeof(Progress));
        progress_ = nullptr;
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
    haveClock_ = clock_getcpuclockid(pid_, &clock_) == 0;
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
    limitMemory(budget_.memory);
    char* area = nullptr;
    size_t capacity = 0;
    for (;;) {
        uint64_t head[2];  // the count of lines, the count of their bytes
        if (!readAll(fd, head, sizeof head)) _exit(0);
        const uint64_t count = head[0], bytes = head[1];
        if (count > (uint64_t(1) << 32) || bytes > (uint64_t(1) << 40)) _exit(1);
        const size_t answersAt = static_cast<size_t>(count * sizeof(uint64_t) + bytes + 7) & ~size_t(7);
        const size_t need = answersAt + static_cast<size_t>(count) * sizeof(int32_t);
        if (need > capacity) {
            if (area) ::munmap(area, capacity);
            capacity = std::max(need, std::max(capacity * 2, size_t(1) << 16));
            void* m = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
            if (m == MAP_FAILED) _exit(1);
            area = static_cast<char*>(m);
        }
        if (!readAll(fd, area, static_cast<size_t>(count * sizeof(uint64_t) + bytes))) _exit(0);
        const auto* lengths = reinterpret_cast<const uint64_t*>(area);
        auto* answers = reinterpret_cast<int32_t*>(area + answersAt);
        const char* line = area + count * sizeof(uint64_t);
        const char* const end = line + bytes;
        bool failed = false;
        for (uint64_t k = 0; k < count; ++k) {
            __atomic_add_fetch(&progress_->started, 1u, __ATOMIC_RELEASE);
            if (lengths[k] > static_cast<uint64_t>(end - line)) _exit(1);
            answers[k] = failed ? kNotSearched : regex_.search(line, static_cast<size_t>(lengths[k]));
            failed |= answers[k] == -2;
            line += lengths[k];
        }
        if (!sendAll(fd, answers, static_cast<size_t>(count) * sizeof(int32_t))) _exit(0);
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
    if (progress_) ::munmap(progress_, sizeof(Progress));
    progress_ = nullptr;
}

bool LineConfirmer::sendBatch(const Line* lines) {
    lengths_.clear();
    uint64_t bytes = 0;
    for (size_t i : remote_) {
        lengths_.push_back(lines[i].length);
        bytes += lines[i].length;
    }
    const uint64_t head[2] = {lengths_.size(), bytes};
    std::vector<iovec> pieces;
    pieces.reserve(remote_.size() + 2);
    pieces.push_back({const_cast<uint64_t*>(head), sizeof head});
    pieces.push_back({lengths_.data(), lengths_.size() * sizeof(uint64_t)});
    for (size_t i : remote_)
        if (lines[i].length > 0) pieces.push_back({const_cast<char*>(lines[i].text), lines[i].length});
    return sendPieces(fd_, pieces);
}

void LineConfirmer::judge() {
    if (judged_ == regex_.compiles() && judged_ != 0) return;
    judged_ = regex_.compiles();
    nearLength_ = quickLineLength(regex_.pattern(), budget_.inPlaceWork, budget_.inPlaceLength);
    aloneLength_ = quickLineLength(regex_.pattern(), budget_.aloneWork, budget_.inPlaceLength);
}

bool LineConfirmer::inPlace(size_t length) {
    judge();
    return length <= nearLength_;
}

LineConfirmer::Result LineConfirmer::confirm(const char* line, size_t length,
                                             const std::function<bool()>& stopRequested) {
    Line one{line, length};
    const Outcome o = confirm(&one, 1, stopRequested);
    return o.decided == 1 ? (one.matched ? Result::Match : Result::NoMatch) : o.why;
}

LineConfirmer::Outcome LineConfirmer::confirm(Line* lines, size_t count, const std::function<bool()>& stopRequested) {
    // The batch ends at the first line that gets no answer; `end` is that
    // line, `why` the reason.
    size_t end = count;
    Result why = Result::Match;
    auto cut = [&](size_t i, Result r, int err) {
        if (i >= end) return;
        end = i;
        why = r;
        error_ = err;
    };
    for (size_t i = 0; i < count; ++i)
        if (lines[i].length > static_cast<size_t>(INT_MAX)) {
            cut(i, Result::Failed, EOVERFLOW);
            break;
        }
    judge();
    remote_.clear();
    for (size_t i = 0; i < end; ++i)
        if (lines[i].length > nearLength_) remote_.push_back(i);

    uint32_t base = 0;
    if (!remote_.empty()) {
        // A worker that has died since its last batch (killed from outside)
        // is replaced once.
        bool sent = false, started = true;
        for (int attempt = 0; attempt < 2 && !sent && started; ++attempt) {
            if (pid_ < 0) started = startWorker();
            if (!started) break;
            base = loadStarted(&progress_->started);
            sent = sendBatch(lines);
            if (!sent) {
                error_ = errno;
                endWorker();
            }
        }
        if (!sent && !started && noProcessAllowed(error_)) {
            // Where no process may be started, nothing could end a costly
            // line's search (a thread can be neither stopped nor held to a
            // memory limit): lines are searched here up to the larger
            // estimate, and the first line past it is refused as too costly.
            for (size_t i : remote_)
                if (lines[i].length > aloneLength_) {
                    cut(i, Result::TooCostly, error_);
                    break;
                }
        } else if (!sent) {
            cut(remote_[0], Result::Failed, error_);
        }
        if (!sent) remote_.clear();
    }

    // The lines searched in place (without a worker, every line before a
    // refused one) are searched while the worker searches the others.
    const bool worker = !remote_.empty();
    size_t next = 0;
    for (size_t i = 0; i < end; ++i) {
        if (next < remote_.size() && remote_[next] == i) {
            ++next;
            continue;
        }
        if (stopRequested && stopRequested()) {
            if (worker) endWorker();
            return {std::min(i, worker ? remote_[0] : i), Result::Stopped};
        }
        const int r = regex_.search(lines[i].text, lines[i].length);
        if (r == -2) {
            cut(i, Result::Failed, ENOMEM);
            break;
        }
        lines[i].matched = r >= 0;
    }
    if (!worker) return {end, why};

    // The worker's answers. A line past its budget, or a worker that died
    // in a search (past its memory, or its stack overflowed), ends the batch
    // at that line; the answers to the lines before it went with the worker,
    // so those lines are searched again.
    const int64_t wallBudget = haveClock_ ? budget_.wallMilliseconds : budget_.milliseconds;
    uint32_t seen = base;
    int64_t lineCpu = haveClock_ ? cpuMs(clock_) : 0, lineWall = nowMs();
    auto costly = [&](uint32_t startedNow) -> Outcome {
        const size_t k = startedNow > base ? std::min<size_t>(startedNow - base - 1, remote_.size() - 1) : 0;
        const size_t at = remote_[k];
        endWorker();
        if (at >= end) return {end, why};
        const Outcome before = confirm(lines, at, stopRequested);
        if (before.decided < at) return before;
        return {at, Result::TooCostly};
    };
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int pr = ::poll(&p, 1, 10);
        if (pr > 0) {
            answers_.resize(remote_.size());
            if (!readAll(fd_, answers_.data(), answers_.size() * sizeof(int32_t)))
                return costly(loadStarted(&progress_->started));
            for (size_t k = 0; k < remote_.size(); ++k) {
                if (answers_[k] < -1) {
                    cut(remote_[k], Result::TooCostly, error_);
                    break;
                }
                lines[remote_[k]].matched = answers_[k] >= 0;
            }
            return {end, why};
        }
        if (pr < 0 && errno != EINTR) {
            const int err = errno;
            endWorker();
            cut(remote_[0], Result::Failed, err);
            return {end, why};
        }
        if (stopRequested && stopRequested()) {
            endWorker();
            return {std::min(end, remote_[0]), Result::Stopped};
        }
        const uint32_t startedNow = loadStarted(&progress_->started);
        if (startedNow != seen) {
            seen = startedNow;
            lineCpu = haveClock_ ? cpuMs(clock_) : 0;
            lineWall = nowMs();
        }
        if (nowMs() - lineWall >= wallBudget || (haveClock_ && cpuMs(clock_) - lineCpu >= budget_.milliseconds))
            return costly(startedNow);
    }
}

}  // namespace sievex
