// The package writer: the directory layout read back value by value, the limits the program's
// reader sets, and packing a folder (sorted, deterministic, never destroying the old package).
#include "tools/PackageWriter.h"

#include "assets/FileBytes.h"
#include "assets/TaggedValues.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using TBytesList = std::vector<std::uint8_t>;

struct TReadEntry {
    std::string FileName, FileExt, FileDir;
    std::int64_t Offset, Size;
};

std::vector<TReadEntry> ReadDirectory(const TBytesList& package) {
    TTaggedReader reader(package.data(), package.size());
    std::vector<TReadEntry> entries(static_cast<std::size_t>(reader.ReadInteger()));
    for (TReadEntry& e : entries) {
        e.FileName = reader.ReadString();
        e.FileExt = reader.ReadString();
        e.FileDir = reader.ReadString();
        e.Offset = reader.ReadInt64();
        e.Size = reader.ReadInt64();
    }
    return entries;
}

class TTemporaryFolder {
public:
    TTemporaryFolder() {
        char pattern[] = "/tmp/vorkatt-pack-XXXXXX";
        Path = ::mkdtemp(pattern);
    }
    ~TTemporaryFolder() { std::filesystem::remove_all(Path); }
    void Write(const std::string& name, const std::string& text) const { std::ofstream(Path / name) << text; }
    std::filesystem::path Path;
};

} // namespace

TEST(PackageWriter, NamesSplitIntoTheThreeStoredParts) {
    struct Case {
        const char* Full;
        TPackageEntryName Parts;
    };
    const Case cases[] = {
        {"hm256.bmp", {"hm256", ".bmp", ""}},
        {"heavy_mbt.3df", {"heavy_mbt", ".3df", ""}},
        {"data/tex/a.b.png", {"a.b", ".png", "data/tex/"}},
        {"data\\x.dds", {"x", ".dds", "data\\"}},
        {"noextension", {"noextension", "", ""}},
        {".profile", {"", ".profile", ""}},
        {"dir.d/file", {"file", "", "dir.d/"}},
    };
    for (const Case& c : cases) {
        const TPackageEntryName parts = SplitPackageEntryName(c.Full);
        EXPECT_EQ(parts.FileName, c.Parts.FileName) << c.Full;
        EXPECT_EQ(parts.FileExt, c.Parts.FileExt) << c.Full;
        EXPECT_EQ(parts.FileDir, c.Parts.FileDir) << c.Full;
        EXPECT_EQ(parts.FileDir + parts.FileName + parts.FileExt, c.Full);
    }
}

TEST(PackageWriter, DirectoryOffsetsPointAtEachEntrysData) {
    const std::vector<TPackageEntry> entries = {
        {"b.png", {1, 2, 3}}, {"tex/a.tga", {}}, {"c", TBytesList(300, 0xAB)}, {"d.dds", {9}}};
    const TBytesList package = BuildPackage(entries);
    const std::vector<TReadEntry> directory = ReadDirectory(package);
    ASSERT_EQ(directory.size(), entries.size());
    std::int64_t expectedOffset = directory.front().Offset;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TReadEntry& e = directory[i];
        EXPECT_EQ(e.FileDir + e.FileName + e.FileExt, entries[i].Name);
        EXPECT_EQ(e.Offset, expectedOffset) << "entries follow each other in order";
        ASSERT_EQ(e.Size, static_cast<std::int64_t>(entries[i].Data.size()));
        EXPECT_TRUE(std::equal(entries[i].Data.begin(), entries[i].Data.end(), package.begin() + e.Offset));
        expectedOffset += e.Size;
    }
    EXPECT_EQ(expectedOffset, static_cast<std::int64_t>(package.size())) << "nothing after the last entry";

    EXPECT_EQ(BuildPackage({}), (TBytesList{0x02, 0x00})) << "an empty package is the count 0 alone";
}

TEST(PackageWriter, RefusesWhatTheProgramCouldNotRead) {
    EXPECT_THROW(BuildPackage({{"", {1}}}), EPackageWriteError);
    // The program compares names without letter case: the second would never be found.
    try {
        BuildPackage({{"Track.dds", {1}}, {"track.DDS", {2}}});
        FAIL() << "duplicate accepted";
    } catch (const EPackageWriteError& error) {
        EXPECT_NE(std::string(error.what()).find("track.DDS"), std::string::npos) << error.what();
    }
    std::vector<TPackageEntry> many(PackageMaxEntries + 1);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i].Name = std::to_string(i);
    EXPECT_THROW(BuildPackage(many), EPackageWriteError);
    many.pop_back();
    EXPECT_EQ(ReadDirectory(BuildPackage(many)).size(), PackageMaxEntries);
}

TEST(PackageWriter, FolderIsPackedSortedAndSkipsFoldersAndThePackage) {
    TTemporaryFolder folder;
    folder.Write("zeta.tga", "z");
    folder.Write("Alpha.png", "A");
    folder.Write("beta.jpg", "bb");
    folder.Write("caf\xC3\xA9.png", "e"); // UTF-8 e-acute: the package stores it in the 8-bit code page
    std::filesystem::create_directory(folder.Path / "sub");
    folder.Write("sub/hidden.png", "h");
    const std::filesystem::path package = folder.Path / "out.dat";
    folder.Write("out.dat", "old package");

    const TPackSummary summary = PackFolder(folder.Path, package);
    EXPECT_EQ(summary.Entries, 4u);
    EXPECT_EQ(summary.Skipped.size(), 2u) << "the sub-folder and the package itself";
    const TBytesList bytes = ReadFileBytes(package);
    EXPECT_EQ(summary.Bytes, bytes.size());
    const std::vector<TReadEntry> directory = ReadDirectory(bytes);
    std::vector<std::string> names;
    for (const TReadEntry& e : directory)
        names.push_back(e.FileDir + e.FileName + e.FileExt);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha.png", "beta.jpg", "caf\xE9.png", "zeta.tga"}));

    // Packing the same folder again gives the same bytes.
    PackFolder(folder.Path, package);
    EXPECT_EQ(ReadFileBytes(package), bytes);
}

TEST(PackageWriter, FailedPackLeavesTheOldPackage) {
    TTemporaryFolder folder;
    std::filesystem::create_directory(folder.Path / "in");
    // A name the 8-bit code page cannot hold stops the pack before anything is written.
    std::ofstream(folder.Path / "in" / "\xE6\x97\xA5.png") << "x";
    const std::filesystem::path package = folder.Path / "keep.dat";
    std::ofstream(package) << "old";
    EXPECT_THROW(PackFolder(folder.Path / "in", package), EPackageWriteError);
    EXPECT_THROW(PackFolder(folder.Path / "missing", package), EPackageWriteError);
    const TBytesList old = ReadFileBytes(package);
    EXPECT_EQ(std::string(old.begin(), old.end()), "old");
}
