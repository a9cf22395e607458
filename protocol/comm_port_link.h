// The sequencer's link over a serial port object: SendBytes hands a frame
// to the port's Write, once in overlapped or queued mode, or in a loop of
// plain writes that goes on from where the last one stopped.
// Thread: the port owner's (user-interface) thread.
#pragma once

#include "protocol/sequencer_io.h"
#include "serial/comm_port.h"

namespace quelb {

class CCommPortLink final : public ISequencerLink {
public:
    explicit CCommPortLink(CCommPort& port) : m_port(port) {}
    void SendBytes(const std::uint8_t* bytes, std::int32_t length) override;
    std::uint32_t LineRate() const override { return m_port.IsOpen() ? m_port.m_dcb.BaudRate : 0; }

private:
    CCommPort& m_port;
};

}  // namespace quelb
