// The main window as the command line drives it: the very same window, with
// a read-only view of the state that its controls do not show.
#pragma once

#include <cstdint>

#include "app/upgrade_dlg.h"
#include "protocol/sequencer_state.h"

namespace quelb::flash {

class FlashWindow : public CUpgradeDlg {
public:
    bool PortOpen() const { return m_comm.IsOpen(); }
    bool ImageLoaded() const { return m_imageLength > 0 && m_imageData != nullptr; }
    bool Connected() const { return m_connectOn != 0; }
    // Bytes that came in since the port was opened, frames or not.
    std::uint32_t BytesReceived() const { return m_rxHistory.GetCount(); }
    std::uint32_t CurrentPacket() const { return m_currentPacket; }
    std::uint32_t PacketCount() const { return m_lastPacketIndex + 1; }
    std::uint32_t Tries() const { return m_retryCount; }
    // The check value in the image's trailer, as the loader compared it.
    std::uint32_t ImageCheckValue() const {
        if (!ImageLoaded() || m_imageLength < kImageTrailerBytes) return 0;
        const std::uint8_t* trailer = m_imageData.get() + m_imageLength - kImageTrailerBytes;
        return (std::uint32_t{trailer[0]} << 8) | trailer[1];
    }
};

}  // namespace quelb::flash
