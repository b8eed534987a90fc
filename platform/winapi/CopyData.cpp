// The copy-data channel over local stream sockets. Socket paths can exceed
// what sockaddr_un holds (the run-time folder of a test is deep), so both
// ends reach the socket through /proc/self/fd/<folder fd>/<name>, with the
// folder opened and checked first: it must be a real folder of ours with no
// access for others. The receiver reads each connection through a buffer
// capped at one frame, so a peer can neither make it allocate more nor hold
// it in a loop; the handler runs only for a complete, well-formed frame.
//
// The receiver watches its listening socket and all its connections through
// one epoll set behind a single socket notifier, and serves each ready
// connection one read at a time, so many senders share the window fairly
// and one slow peer delays nobody. A connection is read at once when it is
// accepted: an honest sender has usually written its whole frame by then.
#include "winapi/CopyData.h"

#include "bytes/ByteSource.h"
#include "winapi/WindowDirectory.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace CopyData {
namespace {

constexpr char kMagic[4] = {'Q', 'V', 'C', 'D'};
constexpr size_t kMaxIdBytes = 64;
// Bytes taken from one connection per turn, and ready connections served
// per turn of the event loop.
constexpr size_t kReadChunk = 16 * 1024;
constexpr int kEventsPerTurn = 64;
constexpr int kSweepMs = 100;
// Tries of a sender whose connection closes before its message is taken.
constexpr int kSendAttempts = 3;
// How long a window may take to claim a message before the sender gives
// way to the next window on screen (the last one is waited on to the end).
constexpr int kGiveWayMs = 250;
// The receiver's claim of a complete frame, and the sender's go-ahead.
constexpr char kClaim = 'T';
constexpr char kGo = 'G';

using TClock = std::chrono::steady_clock;

// Entry names of the window directory are digits and dots; nothing else may
// become part of a path.
bool ValidId(const std::string& id) {
    if (id.empty() || id.size() > kMaxIdBytes || id[0] == '.') return false;
    for (char c : id)
        if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Opens the socket folder as a path handle, when it is a folder of ours
// that no one else can enter. Create: make it first when missing.
int OpenFolder(bool create) {
    const std::string dir = SocketFolder();
    if (dir.empty()) return -1;
    if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return -1;
    const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    if ((st.st_mode & 0077) != 0) {
        // Only our own folder, just made under a wide umask, is narrowed.
        if (!create || ::chmod(dir.c_str(), 0700) != 0) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

// Removes the sockets of windows whose process has ended without closing
// them (killed): nothing else would, and they pile up.
void RemoveDeadSockets(int dirFd) {
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    while (dirent* e = ::readdir(d)) {
        struct stat st {};
        if (!WindowDirectory::EntryOfEndedProcess(e->d_name)) continue;
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode))
            ::unlinkat(dirFd, e->d_name, 0);
    }
    ::closedir(d);
}

bool SocketAddress(int dirFd, const std::string& name, sockaddr_un& addr, socklen_t& len) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string path = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

bool PeerUid(int fd, uid_t& uid) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
    uid = cred.uid;
    return true;
}

// Waits until fd is ready for Events or the deadline passes.
bool WaitFor(int fd, short events, TClock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        return n > 0;  // the next call on fd reports a hang-up or error
    }
}

enum class TIo { Done, Closed, Late, Broken };

// Sends or receives all Length bytes by the deadline, going on from Done
// bytes. Closed: the peer hung up before the bytes went (for a reply:
// before any of it came), so the window did not take the message. Late:
// the deadline passed first (Done tells how far it got).
TIo Transfer(int fd, char* data, size_t length, bool sending, TClock::time_point deadline, size_t& done) {
    while (done < length) {
        const ssize_t n =
            sending ? ::send(fd, data + done, length - done, MSG_NOSIGNAL) : ::recv(fd, data + done, length - done, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, sending ? POLLOUT : POLLIN, deadline)) return TIo::Late;
        } else {
            const bool hungUp = n == 0 || errno == EPIPE || errno == ECONNRESET;
            return hungUp && (sending || done == 0) ? TIo::Closed : TIo::Broken;
        }
    }
    return TIo::Done;
}

TIo Transfer(int fd, char* data, size_t length, bool sending, TClock::time_point deadline) {
    size_t done = 0;
    return Transfer(fd, data, length, sending, deadline, done);
}

}  // namespace

TFrame ParseFrame(std::string_view b, uint32_t maxPayload) {
    TFrame f;
    const size_t magic = std::min(b.size(), sizeof kMagic);
    if (magic > 0 && std::memcmp(b.data(), kMagic, magic) != 0) return f.State = TFrameState::Bad, f;
    bytes::TByteCursor in(std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
    if (!in.Holds(kHeaderBytes)) return f;
    in.Skip(sizeof kMagic);
    const uint32_t len = in.U32();
    if (len > maxPayload) return f.State = TFrameState::Bad, f;
    if (!in.Holds(len)) return f;
    f.State = TFrameState::Complete;
    f.Payload = b.substr(kHeaderBytes, len);
    f.Consumed = kHeaderBytes + len;
    return f;
}

std::string EncodeFrame(std::string_view payload) {
    if (payload.size() > kMaxPayloadBytes) throw std::length_error("copy-data message too long");
    std::string out(kHeaderBytes, '\0');
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    bytes::PutU32(reinterpret_cast<uint8_t*>(out.data() + sizeof kMagic), static_cast<uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

std::string PayloadText(std::string_view payload) {
    const size_t nul = payload.find('\0');
    return std::string(payload.substr(0, nul == std::string_view::npos ? payload.size() : nul));
}

std::string SocketFolder() {
    const std::string run = WindowDirectory::RuntimeFolder();
    return run.empty() ? std::string() : run + "/quorvane-copydata";
}

// ---- receiver ----

struct TCopyDataReceiver::TImpl {
    TCopyDataReceiver* Owner = nullptr;
    THandler Handler;
    uid_t Allowed = 0;
    TReceiverLimits Limits;
    std::string Name;
    int DirFd = -1;
    int ListenFd = -1;
    int PollFd = -1;
    bool Accepting = true;
    QSocketNotifier* Notifier = nullptr;
    QTimer* Sweeper = nullptr;
    int Refused = 0;
    struct TConnection {
        std::string Buffer;             // bytes of the frame being received
        std::string Claimed;            // a complete payload awaiting its go-ahead
        TClock::time_point Since;       // accepted, or last answered
        TClock::time_point FrameStart;  // first byte of the frame in Buffer, or its claim
        bool Waiting = false;           // claimed, awaiting the go-ahead
        bool Busy = false;              // its handler is running
    };
    std::map<int, TConnection> Connections;
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);

    void Watch(int fd, uint32_t events, int op) {
        epoll_event ev{};
        ev.events = events;
        ev.data.fd = fd;
        (void)::epoll_ctl(PollFd, op, fd, &ev);
    }

    void SetAccepting(bool on) {
        if (on == Accepting) return;
        Accepting = on;
        Watch(ListenFd, on ? uint32_t(EPOLLIN) : 0u, EPOLL_CTL_MOD);
    }

    void Drop(int fd, bool refused) {
        auto it = Connections.find(fd);
        if (it == Connections.end()) return;
        Connections.erase(it);
        ::epoll_ctl(PollFd, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        if (refused) ++Refused;
        SetAccepting(true);
    }

    // Serves one turn: ready connections and newcomers, a bounded number.
    void Serve() {
        epoll_event events[kEventsPerTurn];
        const int n = ::epoll_wait(PollFd, events, kEventsPerTurn, 0);
        const std::shared_ptr<bool> alive = Alive;
        for (int i = 0; i < n && *alive; ++i) {
            if (events[i].data.fd == ListenFd)
                Accept();
            else
                Read(events[i].data.fd);
        }
        if (*alive) Schedule();
    }

    // At the cap, the connection that has sent nothing for longest makes
    // room, once it has been idle for the grace time.
    bool MakeRoom() {
        const auto now = TClock::now();
        int oldest = -1;
        TClock::time_point since = now;
        for (const auto& [fd, c] : Connections)
            if (!c.Busy && !c.Waiting && c.Buffer.empty() && c.Since < since) oldest = fd, since = c.Since;
        if (oldest < 0 || now - since < std::chrono::milliseconds(Limits.IdleGraceMs)) return false;
        Drop(oldest, true);
        return true;
    }

    void Accept() {
        for (int i = 0; i < kEventsPerTurn; ++i) {
            if (Connections.size() >= Limits.MaxConnections) {
                // Room is made only for a newcomer that is there.
                pollfd p{ListenFd, POLLIN, 0};
                if (::poll(&p, 1, 0) <= 0) return;
                if (!MakeRoom()) {
                    SetAccepting(false);  // newcomers wait in the queue
                    return;
                }
            }
            const int fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR) continue;
                // Out of descriptors: stop until a connection closes or the
                // sweep tries again, rather than spin on the queue.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) SetAccepting(false);
                return;
            }
            uid_t uid = 0;
            if (!PeerUid(fd, uid) || uid != Allowed) {
                ::close(fd);
                ++Refused;
                continue;
            }
            Connections[fd].Since = TClock::now();
            Watch(fd, EPOLLIN, EPOLL_CTL_ADD);
            const std::shared_ptr<bool> alive = Alive;
            Read(fd);
            if (!*alive) return;
        }
    }

    void Read(int fd) {
        auto it = Connections.find(fd);
        if (it == Connections.end() || it->second.Busy) return;
        if (it->second.Waiting) return ReadGo(fd, it->second);
        std::string& buf = it->second.Buffer;
        const size_t room = std::min(kHeaderBytes + kMaxPayloadBytes - buf.size(), kReadChunk);
        const size_t had = buf.size();
        buf.resize(had + room);
        ssize_t n;
        do n = ::recv(fd, buf.data() + had, room, 0);
        while (n < 0 && errno == EINTR);
        buf.resize(had + (n > 0 ? static_cast<size_t>(n) : 0));
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (had == 0 && n > 0) it->second.FrameStart = TClock::now();
        // Closed between messages is a goodbye; inside one, a refusal.
        if (n <= 0) return Drop(fd, had > 0);
        const TFrame f = ParseFrame(buf);
        if (f.State == TFrameState::Bad) return Drop(fd, true);
        if (f.State == TFrameState::Complete) Claim(fd, it->second, f);
    }

    // A complete frame is claimed, not yet handled: the sender may have
    // given up on this window by now and gone to another, so the handler
    // runs only once the sender confirms that it is still waiting here.
    void Claim(int fd, TConnection& c, const TFrame& f) {
        // A sender waits for its answer before the next frame; bytes after
        // the frame break that and are not served.
        if (f.Consumed != c.Buffer.size()) return Drop(fd, true);
        c.Claimed.assign(f.Payload);
        c.Buffer.clear();
        c.Waiting = true;
        c.FrameStart = TClock::now();
        if (::send(fd, &kClaim, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) return Drop(fd, false);
    }

    void ReadGo(int fd, TConnection& c) {
        char b[2];
        ssize_t n;
        do n = ::recv(fd, b, sizeof b, 0);
        while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // Gone before its go-ahead: the sender took its message elsewhere,
        // or told its caller it failed. Not logged.
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return Drop(fd, false);
        if (n != 1 || b[0] != kGo) return Drop(fd, true);
        c.Waiting = false;
        const std::string payload = std::move(c.Claimed);
        c.Claimed.clear();
        Deliver(fd, payload);
    }

    void Deliver(int fd, const std::string& payload) {
        TConnection& c = Connections[fd];
        c.Busy = true;
        Watch(fd, 0u, EPOLL_CTL_MOD);  // quiet while the handler runs
        uint32_t answer = 0;
        const std::shared_ptr<bool> alive = Alive;
        try {
            answer = Handler ? Handler(payload) : 0;
        } catch (...) {
            answer = 0;
        }
        if (!*alive) return;  // the handler freed the receiver; the fd went with it
        uint8_t reply[4];
        bytes::PutU32(reply, answer);
        auto it = Connections.find(fd);
        if (it == Connections.end()) return;
        it->second.Busy = false;
        it->second.Since = TClock::now();
        if (::send(fd, reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(sizeof reply))
            return Drop(fd, false);
        Watch(fd, EPOLLIN, EPOLL_CTL_MOD);
    }

    // Closes connections whose frame is overdue or that idled too long, and
    // looks at the queue again: there may be room now, or an idle
    // connection to make it.
    void Sweep() {
        const auto now = TClock::now();
        const auto frameLate = now - std::chrono::milliseconds(Limits.FrameDeadlineMs);
        const auto idleLate = now - std::chrono::milliseconds(Limits.IdleTimeoutMs);
        std::vector<std::pair<int, bool>> overdue;
        for (const auto& [fd, c] : Connections) {
            if (c.Busy) continue;
            if ((c.Waiting || !c.Buffer.empty()) && c.FrameStart < frameLate)
                overdue.emplace_back(fd, true);
            else if (!c.Waiting && c.Buffer.empty() && c.Since < idleLate)
                overdue.emplace_back(fd, false);
        }
        for (const auto& [fd, refused] : overdue) Drop(fd, refused);
        SetAccepting(true);
        Schedule();
    }

    void Schedule() {
        const bool needed = !Connections.empty() || !Accepting;
        if (needed && !Sweeper->isActive())
            Sweeper->start();
        else if (!needed)
            Sweeper->stop();
    }
};

TCopyDataReceiver::TCopyDataReceiver(const std::string& WindowId, THandler OnMessage)
    : TCopyDataReceiver(WindowId, std::move(OnMessage), ::getuid()) {}

TCopyDataReceiver::TCopyDataReceiver(const std::string& WindowId, THandler OnMessage, uid_t AllowedUid,
                                     TReceiverLimits Limits)
    : F(std::make_unique<TImpl>()) {
    F->Owner = this;
    F->Handler = std::move(OnMessage);
    F->Allowed = AllowedUid;
    F->Limits = Limits;
    F->Limits.MaxConnections = std::max<size_t>(1, F->Limits.MaxConnections);
    if (!ValidId(WindowId)) return;
    F->DirFd = OpenFolder(true);
    if (F->DirFd < 0) return;
    RemoveDeadSockets(F->DirFd);
    sockaddr_un addr;
    socklen_t len = 0;
    if (!SocketAddress(F->DirFd, WindowId, addr, len)) return;
    F->PollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (F->PollFd < 0) return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    ::unlinkat(F->DirFd, WindowId.c_str(), 0);  // left by a process that crashed
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return;
    }
    F->Name = WindowId;
    F->ListenFd = fd;
    F->Watch(fd, EPOLLIN, EPOLL_CTL_ADD);
    F->Sweeper = new QTimer(this);
    F->Sweeper->setInterval(kSweepMs);
    connect(F->Sweeper, &QTimer::timeout, this, [this] { F->Sweep(); });
    F->Notifier = new QSocketNotifier(F->PollFd, QSocketNotifier::Read, this);
    connect(F->Notifier, &QSocketNotifier::activated, this, [this] { F->Serve(); });
}

TCopyDataReceiver::~TCopyDataReceiver() {
    *F->Alive = false;
    delete F->Notifier;
    delete F->Sweeper;
    for (auto& [fd, c] : F->Connections) ::close(fd);
    if (F->ListenFd >= 0) {
        ::unlinkat(F->DirFd, F->Name.c_str(), 0);
        ::close(F->ListenFd);
    }
    if (F->PollFd >= 0) ::close(F->PollFd);
    if (F->DirFd >= 0) ::close(F->DirFd);
}

bool TCopyDataReceiver::Listening() const { return F->ListenFd >= 0; }
int TCopyDataReceiver::Refused() const { return F->Refused; }
size_t TCopyDataReceiver::Connections() const { return F->Connections.size(); }

// ---- sender ----

TCopyDataClient::TCopyDataClient(std::string ClassName, int TimeoutMs)
    : FClassName(std::move(ClassName)), FTimeoutMs(TimeoutMs) {}

TCopyDataClient TCopyDataClient::ForWindow(std::string WindowId, int TimeoutMs) {
    TCopyDataClient c;
    c.FWindowId = std::move(WindowId);
    c.FFixed = true;
    c.FTimeoutMs = TimeoutMs;
    return c;
}

TCopyDataClient::TCopyDataClient(TCopyDataClient&& o) noexcept
    : FClassName(std::move(o.FClassName)), FWindowId(std::move(o.FWindowId)), FFixed(o.FFixed),
      FTimeoutMs(o.FTimeoutMs), FFd(o.FFd) {
    o.FFd = -1;
}

TCopyDataClient::~TCopyDataClient() { Disconnect(); }

void TCopyDataClient::Disconnect() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
}

TCopyDataClient::TConnect TCopyDataClient::ConnectTo(const std::string& id, TClock::time_point deadline) {
    if (!ValidId(id)) return TConnect::Failed;
    const int dir = OpenFolder(false);
    if (dir < 0) return TConnect::NoWindow;
    sockaddr_un addr;
    socklen_t len = 0;
    const bool named = SocketAddress(dir, id, addr, len);
    // Blocking for the connect, so that a full listening queue is waited on
    // (up to the send timeout) instead of failing at once.
    const int fd = named ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    if (fd < 0) {
        ::close(dir);
        return TConnect::Failed;
    }
    int rc = -1;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - TClock::now()).count();
        if (left <= 0) {
            errno = ETIMEDOUT;
            break;
        }
        timeval tv{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len);
        if (rc == 0 || (errno != EINTR && errno != EAGAIN)) break;
    }
    const int err = errno;
    ::close(dir);
    uid_t uid = 0;
    if (rc != 0 || !PeerUid(fd, uid) || uid != ::getuid() || ::fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
        ::close(fd);
        return rc != 0 && (err == ENOENT || err == ECONNREFUSED) ? TConnect::NoWindow : TConnect::Failed;
    }
    FFd = fd;
    return TConnect::Connected;
}

std::vector<std::string> TCopyDataClient::Candidates() const {
    if (FFixed) return {FWindowId};
    // Windows with a caption before those without: a window hidden by its
    // user clears its caption, and lines go to the one on screen while there
    // is one. Within each, the window reached last time first, then the
    // others in order.
    std::vector<std::string> order;
    const auto windows = WindowDirectory::ListWindows();
    for (bool shown : {true, false}) {
        const size_t from = order.size();
        for (const auto& w : windows) {
            if (w.ClassName != FClassName || w.Caption.empty() == shown) continue;
            if (w.Id == FWindowId)
                order.insert(order.begin() + static_cast<std::ptrdiff_t>(from), w.Id);
            else
                order.push_back(w.Id);
        }
    }
    return order;
}

// Each message goes to one window at a time: the frame, the window's claim,
// the go-ahead, the answer. A window that has not claimed the message
// within kGiveWayMs (stopped, hung) gives way to the next window on screen:
// the connection is closed first, so that window drops the message unlogged
// should it wake. Once the go-ahead is sent the message is that window's,
// and its answer is waited for to the end of the timeout.
TSendResult TCopyDataClient::Send(std::string_view Payload, uint32_t* Answer) {
    if (Payload.size() > kMaxPayloadBytes || (FFixed && !ValidId(FWindowId))) return TSendResult::Failed;
    const auto deadline = TClock::now() + std::chrono::milliseconds(FTimeoutMs);
    std::string frame = EncodeFrame(Payload);
    // The window of the kept connection first; the others are looked up
    // only when it does not claim the message in time.
    std::vector<std::string> order;
    bool listed = FFixed || FFd < 0;
    if (FFd >= 0)
        order.push_back(FWindowId);
    else
        order = Candidates();
    bool keptGone = false;  // the kept window is no longer listed (stopped, closed)
    const auto othersAfter = [&](size_t i) {
        if (!listed) {
            listed = true;
            keptGone = true;
            for (const std::string& id : Candidates())
                if (id != order[0])
                    order.push_back(id);
                else
                    keptGone = false;
        }
        return i + 1 < order.size();
    };
    bool failed = false;
    for (size_t i = 0; i < order.size(); ++i) {
        const std::string id = order[i];
        for (int attempt = 1;; ++attempt) {
            const bool reused = FFd >= 0;
            const auto now = TClock::now();
            const auto giveWay = std::min(deadline, now + std::chrono::milliseconds(kGiveWayMs));
            if (FFd < 0) {
                const TConnect c = ConnectTo(id, othersAfter(i) ? giveWay : deadline);
                if (c == TConnect::NoWindow) break;
                if (c == TConnect::Failed) {
                    failed = true;
                    break;
                }
                FWindowId = id;
            }
            // The frame and the claim, by the give-way time while another
            // window could take the message, else by the deadline.
            size_t sent = 0, got = 0;
            char claim = 0;
            TIo state = Transfer(FFd, frame.data(), frame.size(), true, giveWay, sent);
            if (state == TIo::Done) state = Transfer(FFd, &claim, 1, false, giveWay, got);
            const bool passOn = state == TIo::Late && (othersAfter(i) || (i == 0 && keptGone));
            if (state == TIo::Late && !passOn) {
                state = Transfer(FFd, frame.data(), frame.size(), true, deadline, sent);
                if (state == TIo::Done) state = Transfer(FFd, &claim, 1, false, deadline, got);
            }
            if (state == TIo::Done && claim != kClaim) state = TIo::Broken;
            if (state == TIo::Done) {
                char go = kGo, reply[4];
                state = Transfer(FFd, &go, 1, true, deadline);
                if (state == TIo::Done) state = Transfer(FFd, reply, sizeof reply, false, deadline);
                if (state == TIo::Done) {
                    if (Answer) *Answer = bytes::GetU32(reinterpret_cast<const uint8_t*>(reply));
                    return TSendResult::Answered;
                }
                // The window has the message; where it went is unknown.
                Disconnect();
                return TSendResult::Failed;
            }
            // Not claimed: closing tells the window to drop the message.
            Disconnect();
            // A kept window that stopped counts as not there.
            if (state == TIo::Late && i == 0 && keptGone) break;
            // Closed unclaimed: the window did not take the message (a kept
            // connection it timed out, a newcomer it refused), so it may go
            // again.
            if (state != TIo::Closed || attempt > kSendAttempts) {
                failed = true;
                break;
            }
            if (!reused) std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
        }
    }
    return failed ? TSendResult::Failed : TSendResult::NoWindow;
}

TSendResult SendCopyDataTo(const std::string& WindowId, std::string_view Payload, uint32_t* Answer, int TimeoutMs) {
    return TCopyDataClient::ForWindow(WindowId, TimeoutMs).Send(Payload, Answer);
}

TSendResult SendCopyData(const std::string& ClassName, std::string_view Payload, uint32_t* Answer, int TimeoutMs) {
    return TCopyDataClient(ClassName, TimeoutMs).Send(Payload, Answer);
}

std::vector<std::string> DebugPayloads(std::string_view Text) {
    constexpr size_t kPiece = kMaxPayloadBytes - 1;  // and its NUL
    std::vector<std::string> out;
    do {
        out.emplace_back(Text.substr(0, kPiece));
        out.back() += '\0';
        Text.remove_prefix(std::min(Text.size(), kPiece));
    } while (!Text.empty());
    return out;
}

TSendResult DebugStr(const std::string& Text) {
    TCopyDataClient client("TDbWinScrn");
    for (const std::string& payload : DebugPayloads(Text)) {
        const TSendResult r = client.Send(payload);
        if (r != TSendResult::Answered) return r;
    }
    return TSendResult::Answered;
}

}  // namespace CopyData
