// A directory of the test's own under /tmp, removed with everything in it.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace quelb::testing {

// Creates a uniquely named directory when constructed and deletes the whole tree when destroyed;
// the other methods take paths relative to it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quelb-test-XXXXXX").string();
        // mkdtemp replaces the X's in the string itself, so `pattern` holds the real name
        // afterwards. On failure m_path stays empty.
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        // Links are removed without being followed, so their targets stay.
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string Make(const std::string& relative) const {
        const std::string p = m_path + "/" + relative;
        std::filesystem::create_directories(p);
        return p;
    }
    void Link(const std::string& relative, const std::string& target) const {
        std::filesystem::create_symlink(target, m_path + "/" + relative);
    }
    void Touch(const std::string& relative) const {
        std::filesystem::create_directories(std::filesystem::path(m_path + "/" + relative).parent_path());
        std::FILE* f = std::fopen((m_path + "/" + relative).c_str(), "w");
        if (f) std::fclose(f);
    }

private:
    std::string m_path;
};

}  // namespace quelb::testing
