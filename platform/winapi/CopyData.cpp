// The copy-data channel over local stream sockets. Socket paths can exceed
// what sockaddr_un holds (the run-time folder of a test is deep), so both
// ends reach the socket through /proc/self/fd/<folder fd>/<name>, with the
// folder opened and checked first: it must be a real folder of ours with no
// access for others. The receiver reads each connection through a buffer
// capped at one frame, so a peer can neither make it allocate more nor hold
// it in a loop; the handler runs only for a complete, well-formed frame.
#include "winapi/CopyData.h"

#include "winapi/WindowDirectory.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace CopyData {
namespace {

constexpr char kMagic[4] = {'Q', 'V', 'C', 'D'};
constexpr size_t kMaxConnections = 32;
constexpr size_t kMaxIdBytes = 64;

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const char* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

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
    ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
    uid = cred.uid;
    return true;
}

// Waits until fd is ready for Events or the deadline passes.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        return n > 0;  // the next call on fd reports a hang-up or error
    }
}

}  // namespace

TFrame ParseFrame(std::string_view b, uint32_t maxPayload) {
    TFrame f;
    const size_t magic = std::min(b.size(), sizeof kMagic);
    if (magic > 0 && std::memcmp(b.data(), kMagic, magic) != 0) return f.State = TFrameState::Bad, f;
    if (b.size() < kHeaderBytes) return f;
    const uint32_t len = GetU32(b.data() + 4);
    if (len > maxPayload) return f.State = TFrameState::Bad, f;
    if (b.size() - kHeaderBytes < len) return f;
    f.State = TFrameState::Complete;
    f.Payload = b.substr(kHeaderBytes, len);
    f.Consumed = kHeaderBytes + len;
    return f;
}

std::string EncodeFrame(std::string_view payload) {
    if (payload.size() > kMaxPayloadBytes) throw std::length_error("copy-data message too long");
    std::string out(kMagic, sizeof kMagic);
    PutU32(out, static_cast<uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

std::string PayloadText(std::string_view payload) {
    const size_t nul = payload.find('\0');
    return std::string(payload.substr(0, nul == std::string_view::npos ? payload.size() : nul));
}

std::string SocketFolder() {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (!run || *run != '/') return {};
    return std::string(run) + "/quorvane-copydata";
}

// ---- receiver ----

struct TCopyDataReceiver::TImpl {
    TCopyDataReceiver* Owner = nullptr;
    THandler Handler;
    uid_t Allowed = 0;
    std::string Name;
    int DirFd = -1;
    int ListenFd = -1;
    QSocketNotifier* Listener = nullptr;
    int Refused = 0;
    struct TConnection {
        QSocketNotifier* Notifier = nullptr;
        std::string Buffer;
    };
    std::map<int, TConnection> Connections;
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);

    void Drop(int fd, bool refused) {
        auto it = Connections.find(fd);
        if (it == Connections.end()) return;
        it->second.Notifier->setEnabled(false);
        it->second.Notifier->deleteLater();
        Connections.erase(it);
        ::close(fd);
        if (refused) ++Refused;
    }

    void Accept() {
        for (;;) {
            const int fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR) continue;
                return;
            }
            uid_t uid = 0;
            if (!PeerUid(fd, uid) || uid != Allowed || Connections.size() >= kMaxConnections) {
                ::close(fd);
                ++Refused;
                continue;
            }
            auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, Owner);
            Connections[fd].Notifier = n;
            QObject::connect(n, &QSocketNotifier::activated, Owner, [this, fd] { Read(fd); });
        }
    }

    void Read(int fd) {
        auto it = Connections.find(fd);
        if (it == Connections.end()) return;
        std::string& buf = it->second.Buffer;
        char chunk[4096];
        for (;;) {
            const size_t room = kHeaderBytes + kMaxPayloadBytes - buf.size();
            const ssize_t n = ::recv(fd, chunk, std::min(room, sizeof chunk), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) return Drop(fd, true);  // closed before a whole frame
            buf.append(chunk, static_cast<size_t>(n));
            const TFrame f = ParseFrame(buf);
            if (f.State == TFrameState::Bad) return Drop(fd, true);
            if (f.State == TFrameState::Complete) return Deliver(fd, std::string(f.Payload));
        }
    }

    void Deliver(int fd, const std::string& payload) {
        Connections[fd].Notifier->setEnabled(false);
        uint32_t answer = 0;
        const std::shared_ptr<bool> alive = Alive;
        try {
            answer = Handler ? Handler(payload) : 0;
        } catch (...) {
            answer = 0;
        }
        if (!*alive) {  // the handler freed the receiver; the fd went with it
            return;
        }
        std::string reply;
        PutU32(reply, answer);
        (void)!::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        Drop(fd, false);
    }
};

TCopyDataReceiver::TCopyDataReceiver(const std::string& WindowId, THandler OnMessage)
    : TCopyDataReceiver(WindowId, std::move(OnMessage), ::getuid()) {}

TCopyDataReceiver::TCopyDataReceiver(const std::string& WindowId, THandler OnMessage, uid_t AllowedUid)
    : F(std::make_unique<TImpl>()) {
    F->Owner = this;
    F->Handler = std::move(OnMessage);
    F->Allowed = AllowedUid;
    if (!ValidId(WindowId)) return;
    F->DirFd = OpenFolder(true);
    if (F->DirFd < 0) return;
    sockaddr_un addr;
    socklen_t len = 0;
    if (!SocketAddress(F->DirFd, WindowId, addr, len)) return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    ::unlinkat(F->DirFd, WindowId.c_str(), 0);  // left by a process that crashed
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return;
    }
    F->Name = WindowId;
    F->ListenFd = fd;
    F->Listener = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(F->Listener, &QSocketNotifier::activated, this, [this] { F->Accept(); });
}

TCopyDataReceiver::~TCopyDataReceiver() {
    *F->Alive = false;
    for (auto& [fd, c] : F->Connections) {
        delete c.Notifier;
        ::close(fd);
    }
    delete F->Listener;
    if (F->ListenFd >= 0) {
        ::unlinkat(F->DirFd, F->Name.c_str(), 0);
        ::close(F->ListenFd);
    }
    if (F->DirFd >= 0) ::close(F->DirFd);
}

bool TCopyDataReceiver::Listening() const { return F->ListenFd >= 0; }
int TCopyDataReceiver::Refused() const { return F->Refused; }

// ---- sender ----

TSendResult SendCopyDataTo(const std::string& WindowId, std::string_view Payload, uint32_t* Answer, int TimeoutMs) {
    if (!ValidId(WindowId) || Payload.size() > kMaxPayloadBytes) return TSendResult::Failed;
    const int dir = OpenFolder(false);
    if (dir < 0) return TSendResult::NoWindow;
    sockaddr_un addr;
    socklen_t len = 0;
    const bool named = SocketAddress(dir, WindowId, addr, len);
    const int fd = named ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0) : -1;
    struct Closer {
        int a, b;
        ~Closer() {
            if (a >= 0) ::close(a);
            if (b >= 0) ::close(b);
        }
    } closer{dir, fd};
    if (fd < 0) return TSendResult::Failed;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0)
        return errno == ENOENT || errno == ECONNREFUSED ? TSendResult::NoWindow : TSendResult::Failed;
    uid_t uid = 0;
    if (!PeerUid(fd, uid) || uid != ::getuid()) return TSendResult::Failed;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    const std::string frame = EncodeFrame(Payload);
    size_t put = 0;
    while (put < frame.size()) {
        const ssize_t n = ::send(fd, frame.data() + put, frame.size() - put, MSG_NOSIGNAL);
        if (n > 0) {
            put += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, deadline)) return TSendResult::Failed;
        } else {
            return TSendResult::Failed;
        }
    }
    char reply[4];
    size_t got = 0;
    while (got < sizeof reply) {
        const ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLIN, deadline)) return TSendResult::Failed;
        } else {
            return TSendResult::Failed;
        }
    }
    if (Answer) *Answer = GetU32(reply);
    return TSendResult::Answered;
}

TSendResult SendCopyData(const std::string& ClassName, std::string_view Payload, uint32_t* Answer, int TimeoutMs) {
    TSendResult result = TSendResult::NoWindow;
    for (const auto& w : WindowDirectory::ListWindows()) {
        if (w.ClassName != ClassName) continue;
        result = SendCopyDataTo(w.Id, Payload, Answer, TimeoutMs);
        if (result == TSendResult::Answered) break;
    }
    return result;
}

void DebugStr(const std::string& Text) {
    std::string payload = Text.substr(0, kMaxPayloadBytes - 1);
    payload += '\0';
    SendCopyData("TDbWinScrn", payload);
}

}  // namespace CopyData
