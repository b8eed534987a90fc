// The copy-data channel: the frame parser over a table of good, cut and bad
// frames; a window found by class through the window directory answers a
// message from another thread; peers of another uid, bad magic, oversized
// lengths and early hang-ups are dropped without an answer while the
// receiver keeps serving; a burst of senders loses nothing and keeps each
// sender's order; idle and half-sent connections neither lock honest
// senders out nor outlive the frame deadline; and with no run-time folder
// set the window is still found and reached. Windows of other processes,
// stopped or hung, give way to a live one and log nothing when they wake.
#include "winapi/CopyData.h"
#include "winapi/WindowDirectory.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <fcntl.h>

using namespace std::string_literals;
#include <unistd.h>

using namespace CopyData;

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "copydata_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

std::string Header(uint32_t len, const char* magic = "QVCD") {
    std::string h(magic, 4);
    for (int i = 0; i < 4; ++i) h += static_cast<char>((len >> (8 * i)) & 0xFF);
    return h;
}

// Runs the event loop until the future is ready; a generous deadline turns
// a hang into a failure.
template <class T>
T Pump(std::future<T>& f) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (f.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() > give_up) {
            ADD_FAILURE() << "no answer within the deadline";
            std::abort();  // the sender thread still holds references
        }
        QCoreApplication::processEvents();
    }
    return f.get();
}

// Runs the event loop until Done holds, or fails after a generous deadline.
template <class F>
bool PumpUntil(F done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// True when the peer has closed the connection (reads give end of file).
bool PeerClosed(int fd) {
    char b;
    const ssize_t n = ::recv(fd, &b, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

// Connects to a receiver's socket without the client, to send raw bytes.
int RawConnect(const std::string& id) {
    const std::string path = SocketFolder() + "/" + id;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) {
        // Deep test folders: go through the folder's descriptor as the client does.
        const int dir = ::open(SocketFolder().c_str(), O_PATH | O_DIRECTORY);
        const std::string p = "/proc/self/fd/" + std::to_string(dir) + "/" + id;
        std::memcpy(a.sun_path, p.c_str(), p.size() + 1);
        const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::close(dir);
        return r == 0 ? fd : -1;
    }
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? fd : -1;
}

// Sends raw bytes, optionally half-closes, and reports whether any answer came.
std::future<bool> RawSend(const std::string& id, std::string bytes, bool hangUp) {
    return std::async(std::launch::async, [id, bytes, hangUp] {
        const int fd = RawConnect(id);
        if (fd < 0) return false;
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (hangUp) ::shutdown(fd, SHUT_WR);
        char b[4];
        const ssize_t n = ::recv(fd, b, sizeof b, 0);
        ::close(fd);
        return n > 0;
    });
}

// A debug window in a process of its own: this program started again with
// QV_TEST_WINDOW_LOG set runs one (caption QV_TEST_WINDOW_CAPTION) that
// appends each text it gets to that file, tells its id on standard output
// and serves until killed; with QV_TEST_WINDOW_HUNG it serves only from
// SIGUSR1 on, as a window busy with something else.
int RunWindowIfAsked() {
    const char* log = std::getenv("QV_TEST_WINDOW_LOG");
    if (!log) return 0;
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &usr1, nullptr);
    static int argc = 1;
    static char name[] = "copydata_window";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const char* caption = std::getenv("QV_TEST_WINDOW_CAPTION");
    WindowDirectory::TWindowRegistration reg("TDbWinScrn", caption ? caption : "");
    const int out = ::open(log, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    TCopyDataReceiver rx(reg.Id(), [out](std::string_view p) {
        const std::string line = PayloadText(p) + "\n";
        return ::write(out, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 1u : 0u;
    });
    const std::string id = reg.Id() + "\n";
    (void)!::write(1, id.data(), id.size());
    if (std::getenv("QV_TEST_WINDOW_HUNG")) {
        int sig = 0;
        ::sigwait(&usr1, &sig);
    }
    app.exec();
    ::_exit(0);
}
[[maybe_unused]] const int kWindowProcess = RunWindowIfAsked();

struct WindowProcess {
    pid_t pid = -1;
    std::string id, log;
};

WindowProcess StartWindow(const std::string& log, const std::string& caption, bool hung) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("QV_TEST_WINDOW_LOG=" + log);
    env.push_back("QV_TEST_WINDOW_CAPTION=" + caption);
    if (hung) env.push_back("QV_TEST_WINDOW_HUNG=1");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    int out[2];
    WindowProcess w;
    w.log = log;
    if (::pipe2(out, O_CLOEXEC) != 0) return w;
    w.pid = ::fork();
    if (w.pid == 0) {
        ::dup2(out[1], 1);
        ::execve(self, argv, envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') w.id += c;
    ::close(out[0]);
    return w;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(CopyDataFrame, ParsesWholeCutAndBadFrames) {
    struct Case {
        const char* name;
        std::string bytes;
        TFrameState state;
        std::string payload;
    };
    const std::string big(kMaxPayloadBytes, 'x');
    const Case cases[] = {
        {"empty buffer", "", TFrameState::NeedMore, ""},
        {"part of the magic", "QV", TFrameState::NeedMore, ""},
        {"wrong magic", "QVCX", TFrameState::Bad, ""},
        {"wrong first byte", "X", TFrameState::Bad, ""},
        {"header only", Header(3), TFrameState::NeedMore, ""},
        {"cut payload", Header(3) + "ab", TFrameState::NeedMore, ""},
        {"whole", Header(3) + "ab\0"s, TFrameState::Complete, "ab\0"s},
        {"trailing bytes stay", Header(1) + "abc", TFrameState::Complete, "a"},
        {"zero length", Header(0), TFrameState::Complete, ""},
        {"at the cap", Header(kMaxPayloadBytes) + big, TFrameState::Complete, big},
        {"above the cap", Header(kMaxPayloadBytes + 1), TFrameState::Bad, ""},
        {"huge length", Header(0xFFFFFFFFu), TFrameState::Bad, ""},
    };
    for (const Case& c : cases) {
        const TFrame f = ParseFrame(c.bytes);
        EXPECT_EQ(f.State, c.state) << c.name;
        if (c.state == TFrameState::Complete) {
            EXPECT_EQ(std::string(f.Payload), c.payload) << c.name;
            EXPECT_EQ(f.Consumed, kHeaderBytes + c.payload.size()) << c.name;
        }
    }
    EXPECT_EQ(ParseFrame(EncodeFrame("hello")).Payload, "hello");
    EXPECT_THROW(EncodeFrame(std::string(kMaxPayloadBytes + 1, 'x')), std::length_error);
    EXPECT_EQ(PayloadText("abc\0def"s), "abc");
    EXPECT_EQ(PayloadText("abc"), "abc");
    EXPECT_EQ(PayloadText(""), "");
}

TEST(CopyDataChannel, WindowFoundByClassAnswersAndFolderIsPrivate) {
    App();
    WindowDirectory::TWindowRegistration reg("TDbWinScrn", "");
    std::vector<std::string> got;
    TCopyDataReceiver rx(reg.Id(), [&](std::string_view p) {
        got.emplace_back(p);
        return 7u;
    });
    ASSERT_TRUE(rx.Listening());
    struct stat st {};
    ASSERT_EQ(::stat(SocketFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    auto sent = std::async(std::launch::async, [] {
        uint32_t answer = 0;
        const TSendResult r = SendCopyData("TDbWinScrn", "hi\0"s, &answer);
        return r == TSendResult::Answered ? answer : 0u;
    });
    EXPECT_EQ(Pump(sent), 7u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "hi\0"s);

    // DebugStr sends the text with its NUL to the same window.
    auto logged = std::async(std::launch::async, [] { return DebugStr("line"); });
    EXPECT_EQ(Pump(logged), TSendResult::Answered);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], "line\0"s);

    // Another class, or none listening: nothing is sent.
    EXPECT_EQ(SendCopyData("TExpertManager", "x"), TSendResult::NoWindow);

    // A folder others may enter is not trusted by senders.
    ASSERT_EQ(::chmod(SocketFolder().c_str(), 0755), 0);
    auto refused = std::async(std::launch::async, [] { return SendCopyData("TDbWinScrn", "x"); });
    EXPECT_EQ(Pump(refused), TSendResult::NoWindow);
    ASSERT_EQ(::chmod(SocketFolder().c_str(), 0700), 0);
    EXPECT_EQ(got.size(), 2u);
}

TEST(CopyDataChannel, ForeignUidAndBadFramesAreDroppedUnanswered) {
    App();
    WindowDirectory::TWindowRegistration reg("TQvProbe", "");
    int handled = 0;
    {
        // A receiver that expects another user refuses us.
        TCopyDataReceiver foreign(
            reg.Id(), [&](std::string_view) { return ++handled, 1u; }, ::getuid() + 1);
        ASSERT_TRUE(foreign.Listening());
        auto r = std::async(std::launch::async, [&] { return SendCopyDataTo(reg.Id(), "x"); });
        EXPECT_EQ(Pump(r), TSendResult::Failed);
        EXPECT_GE(foreign.Refused(), 1);  // the sender may try a few times
        // DebugStr tells its caller that the line was not logged.
        WindowDirectory::TWindowRegistration debug("TDbWinScrn", "");
        TCopyDataReceiver refusing(
            debug.Id(), [&](std::string_view) { return ++handled, 1u; }, ::getuid() + 1);
        auto d = std::async(std::launch::async, [] { return DebugStr("lost"); });
        EXPECT_EQ(Pump(d), TSendResult::Failed);
    }
    TCopyDataReceiver rx(reg.Id(), [&](std::string_view) { return ++handled, 1u; });
    ASSERT_TRUE(rx.Listening());
    struct Bad {
        const char* name;
        std::string bytes;
    };
    const Bad bad[] = {
        {"wrong magic", "NOPE" + Header(1).substr(4) + "x"},
        {"oversized length", Header(kMaxPayloadBytes + 1) + "x"},
        {"huge length", Header(0xFFFFFFF0u)},
        {"hang-up in the header", "QVC"},
        {"hang-up in the payload", Header(10) + "abc"},
    };
    int refused = rx.Refused();
    for (const Bad& b : bad) {
        auto f = RawSend(reg.Id(), b.bytes, true);
        EXPECT_FALSE(Pump(f)) << b.name;
        EXPECT_EQ(rx.Refused(), ++refused) << b.name;
    }
    EXPECT_EQ(handled, 0);
    // Still serving.
    auto ok = std::async(std::launch::async, [&] { return SendCopyDataTo(reg.Id(), "fine"); });
    EXPECT_EQ(Pump(ok), TSendResult::Answered);
    EXPECT_EQ(handled, 1);
}

TEST(CopyDataChannel, DeadSocketAndBadIdsSendNothing) {
    App();
    EXPECT_EQ(SendCopyDataTo("1.2.3", "x"), TSendResult::NoWindow);
    EXPECT_EQ(SendCopyDataTo("../x", "x"), TSendResult::Failed);
    EXPECT_EQ(SendCopyDataTo("", "x"), TSendResult::Failed);
    EXPECT_EQ(SendCopyDataTo("1.2.3", std::string(kMaxPayloadBytes + 1, 'x')), TSendResult::Failed);
    EXPECT_EQ(DebugStr("nobody listens"), TSendResult::NoWindow);  // quietly, no window
}

// Leaves a socket named Id in the socket folder, as a killed window does.
void LeaveSocket(const std::string& id) {
    ::mkdir(SocketFolder().c_str(), 0700);
    const int dir = ::open(SocketFolder().c_str(), O_PATH | O_DIRECTORY);
    const std::string p = "/proc/self/fd/" + std::to_string(dir) + "/" + id;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, p.c_str(), p.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << id;
    ::close(fd);
    ::close(dir);
}

bool SocketThere(const std::string& id) {
    struct stat st {};
    return ::lstat((SocketFolder() + "/" + id).c_str(), &st) == 0;
}

TEST(CopyDataChannel, SocketsOfKilledWindowsGoWhenANewWindowStarts) {
    App();
    // Two windows killed: one reaped, one a zombie its parent has not reaped.
    std::vector<std::string> dead;
    std::vector<pid_t> zombies;
    for (bool reap : {true, false}) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string id = (new WindowDirectory::TWindowRegistration("TDbWinScrn", "Debug Window"))->Id();
            _exit(::write(out[1], id.data(), id.size()) == static_cast<ssize_t>(id.size()) ? 0 : 1);
        }
        ::close(out[1]);
        char buf[128];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        ::close(out[0]);
        ASSERT_GT(n, 0);
        dead.emplace_back(buf, static_cast<size_t>(n));
        siginfo_t info{};
        ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | (reap ? 0 : WNOWAIT)), 0);
        if (!reap) zombies.push_back(pid);
    }
    for (const std::string& id : dead) LeaveSocket(id);
    WindowDirectory::TWindowRegistration alive("TQvAlive", "");
    LeaveSocket(alive.Id());  // a live window's, and a name that is no window's
    LeaveSocket("other");

    WindowDirectory::TWindowRegistration reg("TDbWinScrn", "Debug Window");
    TCopyDataReceiver rx(reg.Id(), [](std::string_view) { return 1u; });
    ASSERT_TRUE(rx.Listening());
    for (const std::string& id : dead) EXPECT_FALSE(SocketThere(id)) << id;
    EXPECT_TRUE(SocketThere(alive.Id()));
    EXPECT_TRUE(SocketThere("other"));
    EXPECT_TRUE(WindowDirectory::FindWindow("TDbWinScrn", std::string("Debug Window")));
    EXPECT_EQ(WindowDirectory::ListWindows().size(), 2u);
    for (pid_t pid : zombies) ::waitpid(pid, nullptr, 0);
    for (const std::string& id : {std::string("other"), alive.Id()}) ::unlink((SocketFolder() + "/" + id).c_str());
}

TEST(CopyDataChannel, BurstOfSendersLosesNothingAndKeepsEachSendersOrder) {
    App();
    WindowDirectory::TWindowRegistration reg("TQvBurst", "");
    std::map<int, std::vector<int>> seen;
    TCopyDataReceiver rx(reg.Id(), [&](std::string_view p) {
        const std::string text = PayloadText(p);
        seen[std::stoi(text.substr(0, text.find(' ')))].push_back(std::stoi(text.substr(text.find(' ') + 1)));
        return 1u;
    });
    ASSERT_TRUE(rx.Listening());
    constexpr int kSenders = 64, kLines = 20;
    // All senders connect at once: more than a small listening queue holds.
    std::atomic<int> ready{0};
    std::vector<std::future<int>> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.push_back(std::async(std::launch::async, [s, &ready] {
            ++ready;
            while (ready < kSenders) std::this_thread::yield();
            TCopyDataClient client("TQvBurst");
            int answered = 0;
            for (int i = 0; i < kLines; ++i)
                answered += client.Send(std::to_string(s) + " " + std::to_string(i) + '\0') == TSendResult::Answered;
            return answered;
        }));
    for (auto& f : senders) EXPECT_EQ(Pump(f), kLines);
    ASSERT_EQ(seen.size(), static_cast<size_t>(kSenders));
    std::vector<int> want(kLines);
    for (int i = 0; i < kLines; ++i) want[i] = i;
    for (const auto& [s, lines] : seen) EXPECT_EQ(lines, want) << "sender " << s;
}

TEST(CopyDataChannel, IdleAndHalfSentConnectionsDoNotLockOutHonestSenders) {
    App();
    WindowDirectory::TWindowRegistration reg("TQvAbuse", "");
    int handled = 0;
    TReceiverLimits limits;  // the usual ones, but idlers go sooner
    limits.IdleTimeoutMs = 1000;
    TCopyDataReceiver rx(
        reg.Id(), [&](std::string_view) { return ++handled, 1u; }, ::getuid(), limits);
    ASSERT_TRUE(rx.Listening());
    // 64 connections that say nothing and 64 that stop inside a frame.
    std::vector<int> idle, half;
    for (int i = 0; i < 64; ++i) {
        idle.push_back(RawConnect(reg.Id()));
        half.push_back(RawConnect(reg.Id()));
        ASSERT_GE(idle.back(), 0);
        ASSERT_GE(half.back(), 0);
        ASSERT_EQ(::send(half.back(), "QVCD\x10\0", 6, MSG_NOSIGNAL), 6);
    }
    std::vector<std::future<bool>> honest;
    for (int s = 0; s < 8; ++s)
        honest.push_back(std::async(std::launch::async, [] {
            TCopyDataClient client("TQvAbuse");
            bool all = true;
            for (int i = 0; i < 10; ++i) all = client.Send("honest") == TSendResult::Answered && all;
            return all;
        }));
    for (auto& f : honest) EXPECT_TRUE(Pump(f));
    EXPECT_EQ(handled, 80);
    // The abusers do not outlive the frame deadline and the idle timeout;
    // the half-sent ones count as refused.
    EXPECT_TRUE(PumpUntil([&] {
        for (int fd : half)
            if (!PeerClosed(fd)) return false;
        for (int fd : idle)
            if (!PeerClosed(fd)) return false;
        return true;
    }));
    EXPECT_EQ(rx.Refused(), 64);
    EXPECT_TRUE(PumpUntil([&] { return rx.Connections() == 0; }));
    for (int fd : idle) ::close(fd);
    for (int fd : half) ::close(fd);
}

TEST(CopyDataChannel, AtTheCapIdleConnectionsMakeRoomAndSendersWait) {
    App();
    WindowDirectory::TWindowRegistration reg("TQvCap", "");
    int handled = 0;
    auto send = [&] { return std::async(std::launch::async, [] { return SendCopyData("TQvCap", "x"); }); };
    TReceiverLimits limits;
    limits.MaxConnections = 4;
    limits.IdleGraceMs = 50;
    {
        // Idle connections fill the cap: a newcomer takes the place of one
        // (they would time out only after a minute).
        limits.IdleTimeoutMs = 60000;
        TCopyDataReceiver rx(
            reg.Id(), [&](std::string_view) { return ++handled, 1u; }, ::getuid(), limits);
        ASSERT_TRUE(rx.Listening());
        std::vector<int> idle;
        for (int i = 0; i < 4; ++i) idle.push_back(RawConnect(reg.Id()));
        ASSERT_TRUE(PumpUntil([&] { return rx.Connections() == 4; }));
        auto first = send();
        EXPECT_EQ(Pump(first), TSendResult::Answered);
        EXPECT_EQ(rx.Refused(), 1);  // exactly one was made to go
        int closed = 0;
        for (int fd : idle) closed += PeerClosed(fd);
        EXPECT_EQ(closed, 1);
        for (int fd : idle) ::close(fd);
    }
    {
        // Connections inside a frame keep their places until their frame
        // deadline; the newcomer waits in the queue and is served then.
        limits.FrameDeadlineMs = 300;
        TCopyDataReceiver rx(
            reg.Id(), [&](std::string_view) { return ++handled, 1u; }, ::getuid(), limits);
        ASSERT_TRUE(rx.Listening());
        std::vector<int> half;
        for (int i = 0; i < 4; ++i) {
            half.push_back(RawConnect(reg.Id()));
            ASSERT_EQ(::send(half.back(), "QV", 2, MSG_NOSIGNAL), 2);
        }
        ASSERT_TRUE(PumpUntil([&] { return rx.Connections() == 4; }));
        auto second = send();
        EXPECT_EQ(Pump(second), TSendResult::Answered);
        EXPECT_TRUE(PumpUntil([&] { return rx.Refused() == 4; }));
        for (int fd : half) EXPECT_TRUE(PeerClosed(fd));
        for (int fd : half) ::close(fd);
    }
    EXPECT_EQ(handled, 2);
}

TEST(CopyDataChannel, KeptConnectionClosedByTheWindowIsOpenedAgain) {
    App();
    WindowDirectory::TWindowRegistration reg("TQvKept", "");
    std::vector<std::string> got;
    TReceiverLimits limits;
    limits.IdleTimeoutMs = 200;
    TCopyDataReceiver rx(
        reg.Id(), [&](std::string_view p) { return got.emplace_back(p), 1u; }, ::getuid(), limits);
    TCopyDataClient client("TQvKept");
    auto one = std::async(std::launch::async, [&] { return client.Send("one"); });
    EXPECT_EQ(Pump(one), TSendResult::Answered);
    // The window closes the idle connection; the next message still goes,
    // once.
    ASSERT_TRUE(PumpUntil([&] { return rx.Connections() == 0; }));
    auto two = std::async(std::launch::async, [&] { return client.Send("two"); });
    EXPECT_EQ(Pump(two), TSendResult::Answered);
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two"}));
}

TEST(CopyDataChannel, WithoutARunTimeFolderTheWindowIsFoundAndReached) {
    App();
    const std::string old = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    const std::string tmp = std::string(std::getenv("QV_TEST_WORK_DIR")) + "/tmp";
    ::mkdir(tmp.c_str(), 0755);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    for (const char* run : {static_cast<const char*>(nullptr), "relative/run", "/nonexistent/run"}) {
        if (run)
            ::setenv("XDG_RUNTIME_DIR", run, 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        const std::string own = tmp + "/quorvane-" + std::to_string(::getuid());
        EXPECT_EQ(WindowDirectory::RuntimeFolder(), own);
        WindowDirectory::TWindowRegistration reg("TQvNoRun", "");
        TCopyDataReceiver rx(reg.Id(), [](std::string_view) { return 5u; });
        ASSERT_TRUE(rx.Listening());
        EXPECT_EQ(SocketFolder(), own + "/quorvane-copydata");
        auto sent = std::async(std::launch::async, [] {
            uint32_t answer = 0;
            return SendCopyData("TQvNoRun", "x", &answer) == TSendResult::Answered ? answer : 0u;
        });
        EXPECT_EQ(Pump(sent), 5u);
        struct stat st {};
        ASSERT_EQ(::stat(own.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // A fallback folder that others may enter is never used: a folder of
    // our own takes its place, and windows are still reached.
    const std::string own = tmp + "/quorvane-" + std::to_string(::getuid());
    ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
    ::setenv("XDG_CACHE_HOME", (std::string(std::getenv("QV_TEST_WORK_DIR")) + "/cache").c_str(), 1);
    const std::string standIn = WindowDirectory::RuntimeFolder();
    EXPECT_NE(standIn, own);
    EXPECT_EQ(standIn.rfind(own + "-", 0), 0u) << standIn;
    {
        WindowDirectory::TWindowRegistration reg("TQvNoRun", "");
        TCopyDataReceiver rx(reg.Id(), [](std::string_view) { return 6u; });
        ASSERT_TRUE(rx.Listening());
        EXPECT_EQ(SocketFolder(), standIn + "/quorvane-copydata");
        auto sent = std::async(std::launch::async, [] {
            uint32_t answer = 0;
            return SendCopyData("TQvNoRun", "x", &answer) == TSendResult::Answered ? answer : 0u;
        });
        EXPECT_EQ(Pump(sent), 6u);
    }
    ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
    ::unsetenv("TMPDIR");
    ::unsetenv("XDG_CACHE_HOME");
}

// Four debug windows stopped (SIGSTOP, as a debugger does) and one hung,
// all on screen, and one live window without a caption, last in line: the
// stopped ones are not listed, the hung one gives way, and every message
// goes to the live window within the sender's two seconds (qvdbgsend, where
// built, exits 0). Woken, the others log none of it: the hung one drops the
// message whose sender left.
TEST(CopyDataChannel, StoppedAndHungWindowsGiveWayToALiveOne) {
    App();
    const std::string dir = std::string(std::getenv("QV_TEST_WORK_DIR")) + "/stopped";
    ::mkdir(dir.c_str(), 0700);
    std::vector<WindowProcess> asleep;
    for (int i = 0; i < 4; ++i) {
        asleep.push_back(StartWindow(dir + "/stopped" + std::to_string(i), "Debug Window", false));
        ASSERT_FALSE(asleep.back().id.empty());
        ASSERT_EQ(::kill(asleep.back().pid, SIGSTOP), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(asleep.back().pid, &status, WUNTRACED), asleep.back().pid);
    }
    const WindowProcess hung = StartWindow(dir + "/hung", "Debug Window", true);
    const WindowProcess live = StartWindow(dir + "/live", "", false);
    asleep.push_back(hung);
    ASSERT_FALSE(hung.id.empty());
    ASSERT_FALSE(live.id.empty());
    const auto listed = [] {
        std::vector<std::string> ids;
        for (const auto& w : WindowDirectory::ListWindows()) ids.push_back(w.Id);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    std::vector<std::string> want = {hung.id, live.id};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(listed(), want);

    TCopyDataClient client("TDbWinScrn", 2000);
    EXPECT_EQ(client.Send("one"s + '\0'), TSendResult::Answered);
    EXPECT_EQ(client.Send("two"s + '\0'), TSendResult::Answered);
    std::string expected = "one\ntwo\n";
#ifdef QVDBGSEND
    const pid_t sender = ::fork();
    if (sender == 0) {
        ::execl(QVDBGSEND, QVDBGSEND, "three", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = -1;
    ::waitpid(sender, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expected += "three\n";
#endif

    // Woken, all are listed again and log what is sent to them now, and
    // nothing from before.
    for (size_t i = 0; i + 1 < asleep.size(); ++i) {
        ::kill(asleep[i].pid, SIGCONT);
        int status = 0;
        ::waitpid(asleep[i].pid, &status, WCONTINUED);
    }
    ::kill(hung.pid, SIGUSR1);
    for (const WindowProcess& w : asleep) EXPECT_EQ(SendCopyDataTo(w.id, "probe"s + '\0'), TSendResult::Answered);
    EXPECT_EQ(listed().size(), 6u);
    for (const WindowProcess& w : asleep) EXPECT_EQ(Contents(w.log), "probe\n") << w.log;
    EXPECT_EQ(Contents(live.log), expected);
    asleep.push_back(live);
    for (const WindowProcess& w : asleep) {
        ::kill(w.pid, SIGKILL);
        ::waitpid(w.pid, nullptr, 0);
    }
}
