// The command line's own link for --fast: the serial device's descriptor
// watched on the command line's event loop, with no worker thread and no
// posted notice between the line and the engine. When the descriptor is
// readable the bytes are read at once (non-blocking) and cut into pieces
// by FrameCutter (a whole frame at once, anything else once the line is
// quiet): each piece goes straight to `onPiece`, which parses it. A frame is sent
// with one write(2) from the caller's buffer; the rest of one the driver
// took only in part is kept and written as the descriptor takes more
// (POLLOUT), ahead of anything sent after it. Nothing is asked of the
// driver per frame but its bytes.
//
// A hang-up (POLLHUP, POLLERR, end of file, EIO, ENXIO or ENODEV) closes
// the link and calls `onGone` once, from the loop.
//
// Thread: the loop's, for everything; the callbacks run on it too and may
// close the link.
#pragma once

#include <cerrno>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/plain_tty.h"
#include "protocol/frame_cutter.h"
#include "protocol/sequencer_io.h"
#include "tools/flash/event_loop.h"
#include "tools/flash/wire_tap.h"

namespace quelb::flash {

class FastLink final : public ISequencerLink {
public:
    using PieceFn = std::function<void(const std::uint8_t* bytes, std::uint32_t count)>;

    FastLink(EventLoop& loop, PieceFn onPiece, std::function<void()> onGone);
    ~FastLink() override { Close(); }
    FastLink(const FastLink&) = delete;
    FastLink& operator=(const FastLink&) = delete;

    // 0 or the errno value of the failing call; the device's path is checked
    // and held as the serial device object holds it.
    int Open(const std::string& path);
    // 0 or the errno value; 8 data bits, no parity, one stop bit.
    int SetRate(std::uint32_t rate);
    // ENOTTY on a pseudo-terminal, which has no such setting.
    int RequestLowLatency() { return IsOpen() ? tty_->RequestLowLatency() : EBADF; }
    // Lets the bytes already written leave first (as long as the line needs
    // for them, and a margin), then puts the line back.
    void Close();
    bool IsOpen() const { return tty_ != nullptr; }
    // Whether the last Close found every byte written (none left unsent).
    bool Drained() const { return drained_; }
    // Hears each write(2) and read(2) on the device; null: nothing does.
    void SetTap(IWireTap* tap) { tap_ = tap; }

    void SendBytes(const std::uint8_t* bytes, std::int32_t length) override;
    std::uint32_t LineRate() const override { return IsOpen() ? rate_ : 0; }

private:
    void OnReady(short revents);
    // False once the link has closed.
    bool ReadWaiting();
    void HandPieces();
    void ArmQuietTimer();
    void WriteRest();
    // Tells the tap of a write(2) of `count` bytes that returned `n`.
    void Tapped(const std::uint8_t* bytes, std::size_t count, ssize_t n) const;
    // 0 or the errno value of a write that failed; EAGAIN is no failure.
    int WriteSomeUnsent();
    void WriteUnsentWithin(std::uint32_t limitMs);
    void WatchFor(short events);
    // The device went: a write's error is taken up by the loop, not inside
    // the engine's own call.
    void Gone();
    bool Closed() const { return tty_ == nullptr; }
    std::uint32_t CloseDrainMs() const;

    EventLoop& loop_;
    PieceFn onPiece_;
    std::function<void()> onGone_;
    EventLoop::Inbox goneLater_{loop_, [this] { Gone(); }};
    std::unique_ptr<plat::posix::PlainTty> tty_;
    FrameCutter cutter_;
    std::vector<std::uint8_t> unsent_;  // what the driver has not taken yet, in order
    std::uint32_t rate_ = 0;
    short watched_ = 0;
    bool drained_ = true;
    IWireTap* tap_ = nullptr;
};

}  // namespace quelb::flash
