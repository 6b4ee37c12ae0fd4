// Whole-file reads and the replacing write that never loses the old file.
#include "base/FileBytes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

// Each test gets its own emptied folder, removed again afterwards, so FilesInFolder counts only
// that test's files.
class FileBytesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart.
        Folder = fs::temp_directory_path() / ("vorkatt-filebytes-" + std::to_string(::getpid()));
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override { fs::remove_all(Folder); }
    // Counts the entries directly in the folder; a temporary or backup file left by a write would
    // raise the count above 1.
    std::size_t FilesInFolder() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(Folder), fs::directory_iterator()));
    }
    fs::path Folder;
};

} // namespace

TEST_F(FileBytesTest, WriteReplacesAndReadsBack) {
    const fs::path file = Folder / "settings.dat";
    WriteFileReplacing(file, {1, 2, 3});
    WriteFileReplacing(file, {8, 9, 2, 10});
    EXPECT_EQ(ReadFileBytes(file), (std::vector<std::uint8_t>{8, 9, 2, 10}));
    // Only the target file remains after two replacing writes.
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(FileBytesTest, FailedWriteLeavesTheOldFileByteIdentical) {
    const fs::path file = Folder / "settings.dat";
    const std::vector<std::uint8_t> old = {9, 9, 2, 11, 6, 3, 'P', 'a', 'd', 2, 1, 2, 3, 2, 4, 2, 5};
    WriteFileReplacing(file, old);

    // A file-size limit makes the write itself fail part-way (EFBIG), as a full disk would.
    struct sigaction ignore = {}, previousAction = {};
    ignore.sa_handler = SIG_IGN;
    // With SIGXFSZ ignored, going over the size limit makes the write fail with EFBIG instead of
    // ending the process.
    sigaction(SIGXFSZ, &ignore, &previousAction);
    rlimit previous;
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    // The soft limit of 8 bytes stops the 64-byte write part-way.
    limited.rlim_cur = 8;
    setrlimit(RLIMIT_FSIZE, &limited);
    EXPECT_THROW(WriteFileReplacing(file, std::vector<std::uint8_t>(64, 0x08)), EFileError);
    // The limit and signal action are restored before reading back, so the rest of the process
    // writes normally.
    setrlimit(RLIMIT_FSIZE, &previous);
    sigaction(SIGXFSZ, &previousAction, nullptr);

    // The old 17 bytes come back unchanged.
    EXPECT_EQ(ReadFileBytes(file), old);
    EXPECT_EQ(FilesInFolder(), 1u); // no temporary file left behind
}

TEST_F(FileBytesTest, ErrorsNameTheFile) {
    try {
        ReadFileBytes(Folder / "missing.dat");
        FAIL();
    } catch (const EFileError& error) {
        EXPECT_NE(std::string(error.what()).find("missing.dat: cannot open"), std::string::npos);
    }
    // Opening a directory as a file throws too.
    EXPECT_THROW(ReadFileBytes(Folder), EFileError); // a folder is not a file
    // A missing parent folder makes the write throw.
    EXPECT_THROW(WriteFileReplacing(Folder / "no-such-folder" / "settings.dat", {1}), EFileError);
}
