// The copy-data channel: the frame parser over a table of good, cut and bad
// frames; a window found by class through the window directory answers a
// message from another thread; and peers of another uid, bad magic,
// oversized lengths and early hang-ups are dropped without an answer while
// the receiver keeps serving.
#include "winapi/CopyData.h"
#include "winapi/WindowDirectory.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// Runs the event loop until the future is ready.
template <class T>
T Pump(std::future<T>& f) {
    while (f.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) QCoreApplication::processEvents();
    return f.get();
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

    // Another class, or none listening: nothing is sent.
    EXPECT_EQ(SendCopyData("TExpertManager", "x"), TSendResult::NoWindow);

    // A folder others may enter is not trusted by senders.
    ASSERT_EQ(::chmod(SocketFolder().c_str(), 0755), 0);
    auto refused = std::async(std::launch::async, [] { return SendCopyData("TDbWinScrn", "x"); });
    EXPECT_EQ(Pump(refused), TSendResult::NoWindow);
    ASSERT_EQ(::chmod(SocketFolder().c_str(), 0700), 0);
    EXPECT_EQ(got.size(), 1u);
}

TEST(CopyDataChannel, ForeignUidAndBadFramesAreDroppedUnanswered) {
    App();
    WindowDirectory::TWindowRegistration reg("TQvProbe", "");
    int handled = 0;
    {
        // A receiver that expects another user refuses us.
        TCopyDataReceiver foreign(reg.Id(), [&](std::string_view) { return ++handled, 1u; }, ::getuid() + 1);
        ASSERT_TRUE(foreign.Listening());
        auto r = std::async(std::launch::async, [&] { return SendCopyDataTo(reg.Id(), "x"); });
        EXPECT_EQ(Pump(r), TSendResult::Failed);
        EXPECT_EQ(foreign.Refused(), 1);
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
    DebugStr("nobody listens");  // returns quietly
}
