#include "tools/flash/session.h"

#include <filesystem>
#include <string>

#include "platform/cp936.h"
#include "platform/headless/headless_system.h"
#include "protocol/sequencer_state.h"
#include "resources/resource_ids.h"
#include "resources/texts.h"
#include "serial/line_settings.h"
#include "tools/flash/flash_window.h"
#include "tools/flash/outcome.h"

namespace quelb::flash {
namespace {

using plat::headless::ClockKind;
using plat::headless::HeadlessSystem;
using plat::headless::HeadlessWindow;

constexpr std::uint64_t kSliceMs = 100;  // how often the time-out is looked at
constexpr std::string_view kVirtualMark = res::kTextPortVirtualMark;

std::string Utf8(std::string_view cp936) { return plat::cp936::ToUtf8(cp936); }

// The port entry without its "(V)".
std::string PortOf(const plat::CString& entry) {
    std::string name = entry.str();
    if (name.ends_with(kVirtualMark)) name.resize(name.size() - kVirtualMark.size());
    return name;
}

class Driver {
public:
    Driver(const Options& options, std::ostream& out, std::ostream& err, HeadlessSystem& system, FlashWindow& dlg,
           HeadlessWindow& w)
        : o_(options), out_(out), err_(err), system_(system), dlg_(dlg), w_(w) {}

    ExitCode Run() {
        if (const ExitCode code = OpenPort(); code != kExitSuccess) return code;
        if (const ExitCode code = SetRate(); code != kExitSuccess) return code;
        if (const ExitCode code = TypeId(); code != kExitSuccess) return code;
        if (o_.command == Command::Info) return Info();
        if (const ExitCode code = LoadImage(); code != kExitSuccess) return code;
        return Download();
    }

private:
    std::size_t Boxes() const { return system_.MessageBoxes().size(); }

    // The texts of the boxes shown since `since`, to `err`; true when any.
    bool ReportBoxes(std::size_t since) {
        const auto& boxes = system_.MessageBoxes();
        for (std::size_t i = since; i < boxes.size(); ++i) err_ << boxes[i].TextUtf8() << '\n';
        return boxes.size() > since;
    }

    ExitCode OpenPort() {
        const std::string wanted = "COM" + std::to_string(o_.portNumber);
        int index = -1;
        for (int i = 0; i < w_.ListCount(res::IDC_PORT_LIST); ++i)
            if (PortOf(w_.ListText(res::IDC_PORT_LIST, i)) == wanted) index = i;
        if (index < 0) {
            if (w_.ListCount(res::IDC_PORT_LIST) == 0)
                err_ << Utf8(res::kTextMsgNoSerialPort) << '\n';
            else
                err_ << "quelb-flash: no port " << wanted << "; see quelb-flash ports\n";
            return kExitPortNotOpen;
        }
        const std::size_t before = Boxes();
        if (w_.ListSelection(res::IDC_PORT_LIST) != index)
            w_.ChooseListItem(res::IDC_PORT_LIST, index);
        else if (!dlg_.PortOpen())
            w_.Click(res::IDC_PORT_BUTTON);
        if (dlg_.PortOpen()) return kExitSuccess;
        if (!ReportBoxes(before)) err_ << "quelb-flash: " << wanted << " did not open\n";
        return kExitPortNotOpen;
    }

    ExitCode SetRate() {
        if (!o_.baudIndex || w_.ListSelection(res::IDC_BAUD_LIST) == *o_.baudIndex) return kExitSuccess;
        const std::size_t before = Boxes();
        if (!w_.ChooseListItem(res::IDC_BAUD_LIST, *o_.baudIndex)) return Internal("the rate list takes no choice");
        return ReportBoxes(before) ? kExitPortNotOpen : kExitSuccess;
    }

    ExitCode TypeId() {
        if (!o_.id) return kExitSuccess;
        if (!w_.Type(res::IDC_UNIQUE_ID, *o_.id)) {
            err_ << "quelb-flash: --id does not fit the ID field (16 bytes of code page 936)\n";
            return kExitUsage;
        }
        return kExitSuccess;
    }

    ExitCode LoadImage() {
        std::error_code ignored;
        const std::string path = std::filesystem::absolute(o_.image, ignored).string();
        system_.ScriptFileChooser([path](const plat::FileChooserRequest&) {
            return plat::FileChooserResult{true, {path}};
        });
        const std::size_t before = Boxes();
        if (!w_.Click(res::IDC_LOAD)) return Internal("the load button takes no click");
        system_.ScriptFileChooser({});
        if (ReportBoxes(before) || !dlg_.ImageLoaded()) return kExitBadImage;
        return kExitSuccess;
    }

    ExitCode Info() {
        const std::size_t before = Boxes();
        if (!w_.Click(res::IDC_CONNECT)) return Internal("the connect button takes no click");
        const ExitCode code = Follow(before, res::IDC_CONNECT);
        if (code != kExitSuccess) return code;
        out_ << Utf8(res::kTextLabelDeviceHw) << ": " << w_.TextUtf8(res::IDC_DEVICE_HW) << '\n'
             << Utf8(res::kTextLabelDeviceSw) << ": " << w_.TextUtf8(res::IDC_DEVICE_SW) << '\n'
             << Utf8(res::kTextLabelDeviceSize) << ": " << w_.TextUtf8(res::IDC_DEVICE_SIZE) << '\n';
        if (dlg_.Connected()) w_.Click(res::IDC_CONNECT);
        return kExitSuccess;
    }

    ExitCode Download() {
        const std::size_t before = Boxes();
        if (!w_.Click(res::IDC_DOWNLOAD)) return Internal("the download button takes no click");
        return Follow(before, res::IDC_STOP);
    }

    // Prints each new caption until the first message box since `before`,
    // whose text decides the result. The handshake cycle is ended with
    // `stopButton` once --timeout has passed in it.
    ExitCode Follow(std::size_t before, int stopButton) {
        w_.WatchCaption([this](const plat::CString& caption) { out_ << plat::cp936::ToUtf8(caption.view()) << '\n'; });
        const ExitCode code = FollowUntilMessage(before, stopButton);
        w_.WatchCaption(nullptr);
        return code;
    }

    ExitCode FollowUntilMessage(std::size_t before, int stopButton) {
        const std::uint64_t start = system_.NowMs();
        const std::uint64_t limitMs = o_.timeoutS ? std::uint64_t{*o_.timeoutS} * 1000 : 0;
        for (;;) {
            system_.RunUntil([&] { return Boxes() > before; }, kSliceMs);
            if (Boxes() > before) break;
            const bool handshaking = g_step <= STEP_HANDSHAKE;
            if (limitMs != 0 && handshaking && system_.NowMs() - start >= limitMs) {
                w_.Click(stopButton);
                err_ << Utf8(res::kTextMsgFailHandshake) << " (--timeout " << *o_.timeoutS << " s)\n";
                return kExitTimeout;
            }
        }
        const plat::headless::MessageBoxRecord& box = system_.MessageBoxes()[before];
        const ExitCode code = OutcomeOfMessage(box.text.view());
        (code == kExitSuccess ? out_ : err_) << box.TextUtf8() << '\n';
        if (code != kExitSuccess && stopButton == res::IDC_STOP) w_.Click(res::IDC_STOP);
        return code;
    }

    ExitCode Internal(const char* what) {
        err_ << "quelb-flash: " << what << '\n';
        return kExitInternal;
    }

    const Options& o_;
    std::ostream& out_;
    std::ostream& err_;
    HeadlessSystem& system_;
    FlashWindow& dlg_;
    HeadlessWindow& w_;
};

}  // namespace

ExitCode RunSession(const Options& options, std::ostream& out, std::ostream& err) {
    g_lineSettings = CLineSettings{};
    HeadlessSystem system(ClockKind::Real);
    FlashWindow dlg;
    ExitCode code = kExitInternal;
    bool ran = false;
    system.ScriptNextModal([&](plat::CDialog&, HeadlessWindow& w) {
        ran = true;
        code = Driver(options, out, err, system, dlg, w).Run();
        w.PressCloseBox();
    });
    dlg.DoModal();
    if (!ran) err << "quelb-flash: the window did not start\n";
    return code;
}

}  // namespace quelb::flash
