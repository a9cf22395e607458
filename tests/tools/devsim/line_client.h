// The tool's side of the line in the simulator's tests: the device opened
// the way the tool opens it, one request out, one answer frame back.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "platform/serial_device.h"
#include "protocol/frame.h"
#include "tests/tools/devsim/requests.h"

namespace quelb::devsim::test {

// Bound on waits that must end for a test to pass at all.
constexpr std::chrono::milliseconds kSafetyWait{5000};

class LineClient {
public:
    explicit LineClient(const std::string& path) : device_(plat::OpenSerialDevice(path.c_str())) {
        if (device_) device_->SetCommTimeouts(plat::COMMTIMEOUTS{kReadGapMs, 0, 0, 0, 0});
    }
    bool Ok() const { return device_ != nullptr; }

    bool Send(const Bytes& frame) {
        plat::DWORD written = 0;
        return device_->Write(frame.data(), static_cast<plat::DWORD>(frame.size()), &written) &&
               written == frame.size();
    }

    // The next answer frame, or what came before the wait ran out.
    Bytes Answer(std::chrono::milliseconds wait = kSafetyWait) {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            const auto count = static_cast<std::uint32_t>(pending_.size());
            if (const std::uint32_t n = ValidFrameLength(pending_.data(), count)) {
                Bytes frame(pending_.begin(), pending_.begin() + n);
                pending_.erase(pending_.begin(), pending_.begin() + n);
                return frame;
            }
            std::uint8_t buffer[2048];
            plat::DWORD read = 0;
            device_->Read(buffer, sizeof buffer, &read, kReadSliceMs);
            pending_.insert(pending_.end(), buffer, buffer + read);
        }
        return std::exchange(pending_, {});
    }

private:
    static constexpr plat::DWORD kReadGapMs = 5;
    static constexpr plat::DWORD kReadSliceMs = 50;

    std::unique_ptr<plat::SerialDevice> device_;
    Bytes pending_;
};

}  // namespace quelb::devsim::test
