// The main window with image files of the test's own and the file chooser
// answered by the watch: each Choose() names the files the user will mark.
// Thread: the test's (user-interface) thread.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "protocol/sequencer_state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_image.h"
#include "window_fixture.h"

namespace quelb::testing {

using Bytes = std::vector<std::uint8_t>;

class ImageLoadTest : public MainWindow {
protected:
    ImageLoadTest() {
        g_step = STEP_HANDSHAKE;
        g_targetStep = 0;
    }

    // Writes `bytes` to a file of this name in the test's folder; its path.
    std::string WriteFile(const std::string& name, const Bytes& bytes) {
        const std::string path = files.Path() + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // The user marks these files in the chooser; none: it is cancelled.
    void Choose(std::vector<std::string> paths) { modals.Choose(std::move(paths)); }

    // Chooses the file and presses the load button.
    void Load(TestableDlg& d, const std::string& path) {
        Choose({path});
        d.Click(res::IDC_LOAD);
    }

    std::vector<std::string> BoxTexts() const { return modals.BoxTexts(); }

    static bool DownloadOffered(TestableDlg& d) { return d.Enabled(res::IDC_DOWNLOAD) && d.Enabled(res::IDC_STOP); }

    TempDir files;
};

}  // namespace quelb::testing
