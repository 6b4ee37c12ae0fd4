// A folder of its own for one test, under the system's temporary folder, removed with
// everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

class TTempFolder {
public:
    explicit TTempFolder(const std::string& name)
        : Path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(Path);
        std::filesystem::create_directories(Path);
    }
    ~TTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path Path;
};
