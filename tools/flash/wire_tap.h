// A tap of the wire: what EngineHost (and its links) tell a listener about
// the line while the engine runs. With --fast the writes and reads are
// FastLink's own write(2) and read(2) calls; without, the frames handed to
// the port object and the chunks its reader thread delivered. A host given
// no tap (null) calls nothing and formats nothing.
// Thread: the loop's; a tap must not call back into the engine.
#pragma once

#include <cstdint>
#include <string>

namespace quelb::flash {

// What the line itself reported.
struct LineEvent {
    enum class What : std::uint8_t { Error, Modem, Break, HangUp };
    What what = What::HangUp;
    std::uint32_t errors = 0;  // Error: the CE_* bits (platform/serial_device.h)
    // Modem: the line that changed (a WM_PORT_* message) and whether it is on.
    std::uint32_t modemMessage = 0;
    bool on = false;
};

class IWireTap {
public:
    virtual ~IWireTap() = default;
    // The device at `device` was opened and set to `rate`.
    virtual void OnOpen(const std::string& device, std::uint32_t rate, bool fast) = 0;
    // `error`: 0, or the errno value of the call (EAGAIN is none).
    virtual void OnWrite(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t taken, int error) = 0;
    virtual void OnRead(const std::uint8_t* bytes, std::uint32_t count) = 0;
    virtual void OnClose(bool drained) = 0;
    virtual void OnTimerStart(std::uintptr_t id, std::uint32_t periodMs) = 0;
    virtual void OnTimerStop(std::uintptr_t id) = 0;
    virtual void OnLine(const LineEvent& event) = 0;
};

}  // namespace quelb::flash
