// What the download sequencer talks through: a link that sends bytes, the
// two timers, and a view that shows what the window shows. The window
// implements all three with its port, its window timers and its controls;
// the command line with a port and views of its own.
// Thread: the sequencer calls them on the owner's (user-interface) thread.
#pragma once

#include <cstdint>

#include "platform/cstring.h"
#include "platform/types.h"

namespace quelb {

class ISequencerLink {
public:
    virtual ~ISequencerLink() = default;
    // Hands one frame to the line; sends nothing while the port is closed.
    // Nothing about the outcome is reported: the sequencer's timer repeats
    // a request whose answer does not come.
    virtual void SendBytes(const std::uint8_t* bytes, std::int32_t length) = 0;
    // The line's rate in baud; 0 when there is none (the port is closed).
    virtual std::uint32_t LineRate() const = 0;
};

class ISequencerTimers {
public:
    virtual ~ISequencerTimers() = default;
    // Starts timer `id` with `periodMs`, replacing a running one; its ticks
    // come back through CDownloadSequencer::OnTimer(id).
    virtual void StartTimer(plat::UINT_PTR id, plat::UINT periodMs) = 0;
    virtual void StopTimer(plat::UINT_PTR id) = 0;
};

// The bound texts that the sequencer reads or writes.
enum class SequencerText {
    DeviceHw,    // 当前硬件版本
    DeviceSw,    // 当前软件版本
    DeviceSize,  // 当前程序大小
    UniqueId,    // 唯一ID序列号, also typed by the user
    ReturnedId,  // 返回ID序列号
    ImageHw,     // 升级硬件版本: not empty once an image passed its check
};

class ISequencerView {
public:
    virtual ~ISequencerView() = default;
    // The running status, in the title bar.
    virtual void ShowStatus(const char* text) = 0;
    // A message box with the application's caption and OK; returns once it
    // is closed (the window runs a nested loop meanwhile).
    virtual void ShowMessage(const char* text) = 0;
    // A notice: caption "提示" and the exclamation icon.
    virtual void ShowNotice(const char* text) = 0;
    virtual void ShowLinkLamp(bool lit) = 0;
    virtual void ShowConnectText(const char* text) = 0;
    virtual void EnableDownload(bool enable) = 0;  // Download and Stop
    virtual void EnableConnect(bool enable) = 0;   // Connect and Read
    virtual void SetBarRange(std::int32_t lower, std::int32_t upper) = 0;
    virtual void SetBarPos(std::int32_t position) = 0;
    virtual plat::CString Text(SequencerText which) const = 0;
    // Changes a bound text; it reaches its control with the next PushTexts.
    virtual void SetText(SequencerText which, const plat::CString& text) = 0;
    virtual void PushTexts() = 0;
    // The end of a download: the window presses its port button, which
    // closes the open port.
    virtual void PressPortButton() = 0;
};

}  // namespace quelb
