// Opening a serial device by path, through the installed factory or the
// terminal backend.
#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

#include "platform/posix/com_path.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/posix_serial_device.h"
#include "platform/serial_device.h"
#include "platform/serial_ports.h"

namespace plat {

namespace {

// Guards g_factory, which any thread may replace while another opens a device.
std::mutex g_factoryMutex;
SerialDeviceFactory g_factory;

// Returns a copy made under the lock. The caller then runs the factory with the mutex free, so a
// factory that itself calls SetSerialDeviceFactory does not deadlock.
SerialDeviceFactory InstalledFactory() {
    std::lock_guard lock(g_factoryMutex);
    return g_factory;
}

std::unique_ptr<SerialDevice> OpenTerminal(const char* path) {
    int error = 0;
    std::unique_ptr<SerialDevice> device = posix::PosixSerialDevice::Open(path, &error);
    if (!device) SetLastError(static_cast<DWORD>(error));
    return device;
}

std::unique_ptr<SerialDevice> OpenComPort(const char* path) {
    const std::optional<int> number = posix::ComPathNumber(path);
    std::optional<std::string> device;
    if (number) device = ResolveComPort(*number, CurrentSerialPortSources());
    // A path without a valid number and a number that no listed port carries end the same way, as
    // ENOENT.
    if (!device) {
        posix::Fail(ENOENT);
        return nullptr;
    }
    return OpenTerminal(device->c_str());
}

}  // namespace

std::unique_ptr<SerialDevice> OpenSerialDevice(const char* path) {
    if (!path) {
        posix::Fail(EINVAL);
        return nullptr;
    }
    // An installed factory gets every non-null path, COM names included and unresolved. Its result
    // is final: a null does not fall back to the terminal backend.
    if (SerialDeviceFactory factory = InstalledFactory()) return factory(path);
    return posix::IsComPath(path) ? OpenComPort(path) : OpenTerminal(path);
}

void SetSerialDeviceFactory(SerialDeviceFactory factory) {
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

}  // namespace plat
