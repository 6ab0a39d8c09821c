#pragma once

#include <filesystem>
#include <fstream>
#include <stdlib.h> // mkdtemp
#include <string>
#include <sys/stat.h>

// A folder of a test's own in the system's temporary folder, removed with all it holds when the
// test is done. Its path is empty when it could not be made.
class TempFolder {
public:
    explicit TempFolder(const std::string &prefix = "vjezbe-test")
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::string &path() const { return path_; }

    // A file of `text` in it, executable when `program`; its path.
    std::string add(const std::string &name, const std::string &text, bool program = true) const
    {
        std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary) << text;
        if (program)
            chmod(file.c_str(), 0755);
        return file;
    }

private:
    std::string path_;
};
