// The line as a serial device, for a simulator wired to the tool by a cable.
#include <cerrno>
#include <mutex>
#include <new>

#include "platform/serial_device.h"
#include "tools/devsim/line.h"

namespace quelb::devsim {

namespace {

// A read returns once the line has been quiet this long after a byte.
constexpr plat::DWORD kReadGapMs = 2;
constexpr plat::DWORD kWriteTimeoutMs = 1000;
constexpr plat::BYTE kDataBits = 8;

class DeviceLine final : public Line {
public:
    DeviceLine(std::unique_ptr<plat::SerialDevice> device, std::string path)
        : device_(std::move(device)), path_(std::move(path)) {}

    int Configure(std::uint32_t baud) {
        plat::DCB dcb{};
        if (!device_->GetCommState(&dcb)) return static_cast<int>(plat::GetLastError());
        dcb.DCBlength = plat::kDcbLength;
        dcb.BaudRate = baud;
        dcb.ByteSize = kDataBits;
        dcb.Parity = plat::NOPARITY;
        dcb.StopBits = plat::ONESTOPBIT;
        if (!device_->SetCommState(dcb)) return static_cast<int>(plat::GetLastError());
        const plat::COMMTIMEOUTS timeouts{kReadGapMs, 0, 0, 0, kWriteTimeoutMs};
        if (!device_->SetCommTimeouts(timeouts)) return static_cast<int>(plat::GetLastError());
        return 0;
    }

    // The device's waits are in ms: a bound is rounded up, so that a due
    // answer is never written early. A device is not paced (its UART is).
    LineRead Read(std::uint8_t* buffer, std::size_t size, std::chrono::microseconds timeout) override {
        plat::DWORD read = 0;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
        const plat::DWORD limit = timeout.count() < 0 ? plat::MAXDWORD : static_cast<plat::DWORD>(ms);
        if (!device_->Read(buffer, static_cast<plat::DWORD>(size), &read, limit))
            return LineRead{read, static_cast<int>(plat::GetLastError())};
        return LineRead{read, 0};
    }
    int Write(const std::uint8_t* bytes, std::size_t size) override {
        plat::DWORD written = 0;
        if (!device_->Write(bytes, static_cast<plat::DWORD>(size), &written))
            return static_cast<int>(plat::GetLastError());
        return written == size ? 0 : ETIMEDOUT;
    }
    // Under the lock, since Hangup may close the device meanwhile.
    void Interrupt() override {
        std::lock_guard lock(mutex_);
        if (device_) device_->PurgeComm(plat::PURGE_RXABORT);
    }
    void Hangup() override {
        std::lock_guard lock(mutex_);
        device_.reset();
    }
    const std::string& Path() const override { return path_; }

private:
    std::mutex mutex_;  // Interrupt against Hangup
    std::unique_ptr<plat::SerialDevice> device_;
    std::string path_;
};

}  // namespace

std::unique_ptr<Line> OpenDeviceLine(const std::string& path, std::uint32_t baud, int* error) {
    std::unique_ptr<plat::SerialDevice> device = plat::OpenSerialDevice(path.c_str());
    if (!device) {
        *error = static_cast<int>(plat::GetLastError());
        return nullptr;
    }
    auto line = std::unique_ptr<DeviceLine>(new (std::nothrow) DeviceLine(std::move(device), path));
    if (!line) {
        *error = ENOMEM;
        return nullptr;
    }
    *error = line->Configure(baud);
    if (*error != 0) return nullptr;
    return line;
}

}  // namespace quelb::devsim
