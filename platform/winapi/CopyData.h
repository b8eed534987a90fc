// The copy-data channel: how one program hands a block of bytes to a window
// of another program of the same user and waits until the window has taken
// it, as WM_COPYDATA does. The receiving window listens on a local socket in
// a private folder of the user's run-time directory, named after its window
// directory entry; a sender finds the window by class through the window
// directory and connects there.
//
// On the wire, a connection carries one message after another: the frame
// "QVCD", a 32-bit little-endian payload length, then the payload (the
// COPYDATASTRUCT's lpData, cbData bytes). The receiver claims a complete
// frame with the byte 'T'; the sender confirms with the byte 'G', and only
// then does the handler run and the receiver answer with a 32-bit
// little-endian result. The sender sends the next frame only after that
// answer. A sender that gets no claim in time closes the connection instead
// and tries the next window, and a receiver drops a claimed frame whose
// sender has gone: a message is handled by one window at most, and never
// by a window whose sender reported it failed. Frames longer than the cap,
// a wrong magic, a peer of another user, or a frame (or its go-ahead) not
// complete within the receiver's deadline close the connection unanswered.
#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace CopyData {

constexpr uint32_t kMaxPayloadBytes = 64 * 1024;
constexpr size_t kHeaderBytes = 8;

enum class TFrameState { NeedMore, Complete, Bad };

struct TFrame {
    TFrameState State = TFrameState::NeedMore;
    std::string_view Payload;  // valid while the buffer lives (Complete only)
    size_t Consumed = 0;       // bytes the frame takes (Complete only)
};

// Reads one frame at the start of Buffer. Bad: wrong magic, or a length
// above MaxPayload. NeedMore: a prefix of a possibly good frame.
TFrame ParseFrame(std::string_view Buffer, uint32_t MaxPayload = kMaxPayloadBytes);
// Throws std::length_error when the payload is above the cap.
std::string EncodeFrame(std::string_view Payload);
// The text a payload carries: its bytes up to the first NUL.
std::string PayloadText(std::string_view Payload);

// The folder that holds the sockets (quorvane-copydata in the run-time
// folder the window directory uses, so a listed window is reachable).
std::string SocketFolder();

// How a receiver shares itself among its peers. A frame must be complete
// within FrameDeadlineMs of its first byte; a connection that sends nothing
// for IdleTimeoutMs after being accepted or answered is closed. At
// MaxConnections, a connection that has sent nothing for IdleGraceMs makes
// room for a newcomer, and otherwise newcomers wait in the listening queue
// until one closes: the ones that are sending are never dropped for them.
struct TReceiverLimits {
    size_t MaxConnections = 256;
    int FrameDeadlineMs = 2000;
    int IdleTimeoutMs = 5000;
    int IdleGraceMs = 250;
};

// A window's end of the channel. Each complete message from a peer whose
// uid is AllowedUid reaches OnMessage (on the thread that owns the object,
// inside its event loop); its result is the answer. Exceptions from
// OnMessage are swallowed, the answer then being 0.
class TCopyDataReceiver : public QObject {
  public:
    using THandler = std::function<uint32_t(std::string_view Payload)>;
    TCopyDataReceiver(const std::string& WindowId, THandler OnMessage, uid_t AllowedUid, TReceiverLimits Limits = {});
    TCopyDataReceiver(const std::string& WindowId, THandler OnMessage);
    ~TCopyDataReceiver() override;

    bool Listening() const;
    // Connections dropped: foreign uid, bad or oversized frame, early close,
    // frame deadline passed, idle one making room (not: idle timed out).
    int Refused() const;
    // Connections open now.
    size_t Connections() const;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

enum class TSendResult { Answered, NoWindow, Failed };

// A sender that keeps what it found between messages: the window it reached
// and its connection, so a program that sends many messages pays for the
// look-up and the connection once. Each Send still waits for its answer. A
// connection the window closes before taking the message is opened again a
// few times, and a full listening queue is waited on, all within the
// timeout. A window that does not claim a message within a quarter second
// gives way to the next listed one; the last is waited on to the timeout.
// Not for use by two threads at once.
class TCopyDataClient {
  public:
    // Sends to the first listed window of ClassName that takes the
    // connection, preferring one with a caption (on screen) to one without.
    explicit TCopyDataClient(std::string ClassName, int TimeoutMs = 5000);
    // Sends to the window whose directory entry is WindowId.
    static TCopyDataClient ForWindow(std::string WindowId, int TimeoutMs = 5000);
    ~TCopyDataClient();
    TCopyDataClient(TCopyDataClient&& Other) noexcept;
    TCopyDataClient& operator=(TCopyDataClient&&) = delete;

    TSendResult Send(std::string_view Payload, uint32_t* Answer = nullptr);

  private:
    TCopyDataClient() = default;
    enum class TConnect { Connected, NoWindow, Failed };
    // The windows to try, in order.
    std::vector<std::string> Candidates() const;
    TConnect ConnectTo(const std::string& Id, std::chrono::steady_clock::time_point Deadline);
    void Disconnect();
    std::string FClassName;
    std::string FWindowId;  // fixed target, or the window last reached
    bool FFixed = false;
    int FTimeoutMs = 5000;
    int FFd = -1;
};

// Sends Payload to the first listed window of class ClassName and waits up
// to TimeoutMs for its answer.
TSendResult SendCopyData(const std::string& ClassName, std::string_view Payload, uint32_t* Answer = nullptr,
                         int TimeoutMs = 5000);
// Sends to the window whose directory entry is WindowId.
TSendResult SendCopyDataTo(const std::string& WindowId, std::string_view Payload, uint32_t* Answer = nullptr,
                           int TimeoutMs = 5000);

// The messages that carry Text to the debug window, in order: Text cut
// into pieces that each fit one message with their NUL. An empty text is
// one message.
std::vector<std::string> DebugPayloads(std::string_view Text);

// What a program calls to log a line in the debug window: Text and its NUL
// go to the window of class "TDbWinScrn" (a text longer than one message
// goes as several, each logged as a line). With no such window nothing
// happens (NoWindow); Failed tells the caller the line was not logged.
TSendResult DebugStr(const std::string& Text);

}  // namespace CopyData
