// The copy-data channel: how one program hands a block of bytes to a window
// of another program of the same user and waits until the window has taken
// it, as WM_COPYDATA does. The receiving window listens on a local socket in
// a private folder of the user's run-time directory, named after its window
// directory entry; a sender finds the window by class through the window
// directory and connects there.
//
// On the wire, one message per connection: the frame "QVCD", a 32-bit
// little-endian payload length, then the payload (the COPYDATASTRUCT's
// lpData, cbData bytes). The receiver answers with a 32-bit little-endian
// result once its handler has run. Frames longer than the cap, a wrong
// magic, or a peer of another user close the connection unanswered.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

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

// The folder that holds the sockets ($XDG_RUNTIME_DIR/quorvane-copydata).
std::string SocketFolder();

// A window's end of the channel. Each complete message from a peer whose
// uid is AllowedUid reaches OnMessage (on the thread that owns the object,
// inside its event loop); its result is the answer. Exceptions from
// OnMessage are swallowed, the answer then being 0.
class TCopyDataReceiver : public QObject {
public:
    using THandler = std::function<uint32_t(std::string_view Payload)>;
    TCopyDataReceiver(const std::string& WindowId, THandler OnMessage, uid_t AllowedUid);
    TCopyDataReceiver(const std::string& WindowId, THandler OnMessage);
    ~TCopyDataReceiver() override;

    bool Listening() const;
    // Connections dropped: foreign uid, bad or oversized frame, early close.
    int Refused() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

enum class TSendResult { Answered, NoWindow, Failed };

// Sends Payload to the first listed window of class ClassName and waits up
// to TimeoutMs for its answer.
TSendResult SendCopyData(const std::string& ClassName, std::string_view Payload, uint32_t* Answer = nullptr,
                         int TimeoutMs = 5000);
// Sends to the window whose directory entry is WindowId.
TSendResult SendCopyDataTo(const std::string& WindowId, std::string_view Payload, uint32_t* Answer = nullptr,
                           int TimeoutMs = 5000);

// What a program calls to log a line in the debug window: Text and its NUL
// go to the window of class "TDbWinScrn"; nothing happens when there is none.
void DebugStr(const std::string& Text);

}  // namespace CopyData
