/*
 * Builds the list of serial hardware from sysfs and reads the identity of USB adapters. The list
 * starts from the tty class directory, drops consoles and entries without a device, describes the
 * rest and sorts them. Descriptions and identities share one upward search for the USB device's
 * directory. Attributes that cannot be read become empty strings, so one unreadable file does not
 * end the listing.
 */
#include "platform/posix/tty_hardware.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <tuple>

#include "platform/posix/directory_listing.h"

namespace plat::posix {

namespace fs = std::filesystem;

namespace {

// From a tty's device up to the USB device that carries the adapter's
// names: port, interface, device.
constexpr int kUsbDeviceLevels = 3;

// Reads the first line only and strips its trailing white space; a missing file gives an empty
// string.
std::string ReadTrimmed(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    const auto last = text.find_last_not_of(" \t\r\n");
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::set<std::string> ConsoleTtys(const fs::path& ttyClass) {
    std::istringstream words(ReadTrimmed(ttyClass / "console" / "active"));
    std::set<std::string> names;
    for (std::string name; words >> name;) names.insert(name);
    return names;
}

bool AllDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool IsConsoleName(const std::string& name) {
    if (name == "tty" || name == "console" || name == "ptmx") return true;
    // The digits must follow "tty" directly: tty1 is a console, ttyS1 is not.
    return name.starts_with("tty") && name.size() > 3 && AllDigits(std::string_view(name).substr(3));
}

int KindRank(const std::string& name) {
    if (name.starts_with("ttyS")) return 0;
    if (name.starts_with("ttyACM")) return 1;
    if (name.starts_with("ttyUSB")) return 2;
    return 3;
}

long TrailingNumber(const std::string& name) {
    // For ttyUSB12 the last non-digit is at index 5, so parsing starts at 6 and gives 12. A name
    // of digits only gives npos, which wraps to 0 when 1 is added. Without trailing digits n stays
    // -1, which sorts first within its rank.
    const auto first = name.find_last_not_of("0123456789") + 1;
    long n = -1;
    std::from_chars(name.data() + first, name.data() + name.size(), n);
    return n;
}

bool IsSerialHardware(const fs::path& entry, const std::string& name) {
    std::error_code ec;
    if (!fs::exists(entry / "device", ec)) return false;
    // Only ttyS entries are tested for type 0. A missing type file reads as empty and so keeps the
    // entry.
    return !name.starts_with("ttyS") || ReadTrimmed(entry / "type") != "0";
}

// The USB device's directory above a tty's device, if there is one.
std::optional<fs::path> UsbDeviceOf(const fs::path& device) {
    std::error_code ec;
    fs::path dir = fs::canonical(device, ec);
    // Level 0 is the device itself. For .../1-1.4/1-1.4:1.0/ttyUSB0 the search passes the port and
    // the interface and finds idVendor in 1-1.4 at level 2. An adapter without a port level is
    // found sooner, and the limit keeps the search from climbing on to a hub above.
    for (int level = 0; !ec && level < kUsbDeviceLevels; ++level, dir = dir.parent_path())
        if (fs::exists(dir / "idVendor", ec)) return dir;
    return std::nullopt;
}

std::string UsbNames(const fs::path& device) {
    const std::optional<fs::path> dir = UsbDeviceOf(device);
    if (!dir) return {};
    std::string names = ReadTrimmed(*dir / "manufacturer");
    const std::string product = ReadTrimmed(*dir / "product");
    if (!names.empty() && !product.empty()) names += ' ';
    return names + product;
}

// With both parts known the text is "maker product (driver)"; otherwise it is whichever part
// exists, or empty.
std::string Description(const fs::path& entry) {
    std::error_code ec;
    const fs::path driver = fs::read_symlink(entry / "device" / "driver", ec);
    const std::string driverName = ec ? std::string() : driver.filename().string();
    const std::string usb = UsbNames(entry / "device");
    if (usb.empty()) return driverName;
    return driverName.empty() ? usb : usb + " (" + driverName + ")";
}

}  // namespace

std::vector<TtyHardware> ReadTtyHardware(const std::string& sysRoot, const std::string& devRoot) {
    const fs::path ttyClass = fs::path(sysRoot) / "class" / "tty";
    const std::set<std::string> consoles = ConsoleTtys(ttyClass);
    std::vector<TtyHardware> found;
    for (const fs::directory_entry& entry : ListDirectory(ttyClass.string())) {
        const std::string name = entry.path().filename().string();
        if (IsConsoleName(name) || consoles.count(name) || !IsSerialHardware(entry.path(), name)) {
            continue;
        }
        found.push_back({name, (fs::path(devRoot) / name).string(), Description(entry.path())});
    }
    // Comparing the number as a number puts ttyUSB2 before ttyUSB10. The name comes last to settle
    // ties between other drivers' ttys with equal numbers, so the order does not depend on how the
    // directory was read.
    const auto key = [](const TtyHardware& t) {
        return std::make_tuple(KindRank(t.name), TrailingNumber(t.name), t.name);
    };
    std::sort(found.begin(), found.end(),
              [&](const TtyHardware& a, const TtyHardware& b) { return key(a) < key(b); });
    return found;
}

std::optional<UsbIds> ReadUsbIds(const std::string& sysRoot, const std::string& name) {
    const std::optional<fs::path> dir = UsbDeviceOf(fs::path(sysRoot) / "class" / "tty" / name / "device");
    // Only a missing USB device gives no result; an adapter without a serial number still gets
    // one, with that field empty.
    if (!dir) return std::nullopt;
    return UsbIds{ReadTrimmed(*dir / "idVendor"), ReadTrimmed(*dir / "idProduct"), ReadTrimmed(*dir / "serial"),
                  dir->filename().string()};
}

}  // namespace plat::posix
