// The main window with image files of the test's own and a file chooser
// that the test scripts: each Choose() names the files the user will mark.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "platform/event_core.h"
#include "sequencer_fixture.h"

namespace quelb::testing {

class ImageLoadTest : public SequencerTest {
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
    void Choose(std::vector<std::string> paths) {
        system.ScriptFileChooser([paths](const plat::FileChooserRequest&) {
            return plat::FileChooserResult{!paths.empty(), paths};
        });
    }

    // Chooses the file and presses the load button.
    void Load(Window& w, const std::string& path) {
        Choose({path});
        ASSERT_TRUE(w.Click(res::IDC_LOAD));
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& b : system.MessageBoxes()) texts.push_back(b.TextUtf8());
        return texts;
    }

    static bool DownloadOffered(Window& w) {
        return w.IsControlEnabled(res::IDC_DOWNLOAD) && w.IsControlEnabled(res::IDC_STOP);
    }

    TempDir files;
};

}  // namespace quelb::testing
