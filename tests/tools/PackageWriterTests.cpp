// The package writer, read back through the program's own package reader: names split into
// their three parts, offsets that find each entry's bytes, the limits the reader sets, and
// packing a folder (sorted, deterministic, never destroying the old package).
#include "tools/PackageWriter.h"

#include "assets/TaggedValues.h"
#include "assets/VirtualFileSystem.h"
#include "base/FileBytes.h"
#include "support/AssetFiles.h"

#include <gtest/gtest.h>

namespace {

std::vector<TVirtualFileHeader> Directory(const TBytes& package) {
    TTaggedReader reader(package.data(), package.size(), "package");
    return ParsePackageDirectory(reader);
}

std::vector<std::string> FullNames(const TBytes& package) {
    std::vector<std::string> names;
    for (const TVirtualFileHeader& header : Directory(package))
        names.push_back(header.FullName());
    return names;
}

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
    }
}

TEST(PackageWriter, ThePackageReaderFindsEveryEntrysBytes) {
    const std::vector<TPackageEntry> entries = {
        {"b.png", {1, 2, 3}}, {"tex/a.tga", {}}, {"c", TBytes(300, 0xAB)}, {"d.dds", {9}}};
    TScratchFolder folder;
    folder.Write("p.dat", WritePackage(entries));
    TVirtualFileSystem package;
    package.OpenPackage(folder / "p.dat");
    ASSERT_EQ(package.Files.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(package.Files[i].Header.FullName(), entries[i].Name);
        TMemoryStream stream;
        ASSERT_TRUE(package.ExtractFile(entries[i].Name, stream)) << entries[i].Name;
        EXPECT_EQ(stream.Bytes, entries[i].Data) << entries[i].Name;
    }
    // The data follow the directory without gaps, and nothing follows the last entry.
    const TBytes bytes = ReadFileBytes(folder / "p.dat");
    const std::vector<TVirtualFileHeader> directory = Directory(bytes);
    for (std::size_t i = 0; i + 1 < directory.size(); ++i)
        EXPECT_EQ(directory[i].Offset + directory[i].Size, directory[i + 1].Offset);
    EXPECT_EQ(directory.back().Offset + directory.back().Size, static_cast<std::int64_t>(bytes.size()));

    EXPECT_EQ(WritePackage({}), (TBytes{0x02, 0x00})) << "an empty package is the count 0 alone";
}

TEST(PackageWriter, RefusesWhatTheProgramCouldNotRead) {
    EXPECT_THROW(WritePackage({{"", {1}}}), EPackageWriteError);
    // The program compares names without letter case: the second would never be found.
    try {
        WritePackage({{"Track.dds", {1}}, {"track.DDS", {2}}});
        FAIL() << "duplicate accepted";
    } catch (const EPackageWriteError& error) {
        EXPECT_NE(std::string(error.what()).find("track.DDS"), std::string::npos) << error.what();
    }
    std::vector<TPackageEntry> many(PackageMaxEntries + 1);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i].Name = std::to_string(i);
    EXPECT_THROW(WritePackage(many), EPackageWriteError);
    many.pop_back();
    EXPECT_EQ(Directory(WritePackage(many)).size(), PackageMaxEntries)
        << "the largest count the reader takes";
}

TEST(PackageWriter, FolderIsPackedSortedAndSkipsFoldersAndThePackage) {
    TScratchFolder folder;
    folder.Write("zeta.tga", {'z'});
    folder.Write("Alpha.png", {'A'});
    folder.Write("beta.jpg", {'b', 'b'});
    folder.Write("caf\xC3\xA9.png", {'e'}); // UTF-8 e-acute: stored in the 8-bit code page
    std::filesystem::create_directory(folder / "sub");
    folder.Write("sub/hidden.png", {'h'});
    folder.Write("out.dat", {'o', 'l', 'd'});

    const TPackSummary summary = PackFolder(folder.Path, folder / "out.dat");
    EXPECT_EQ(summary.Entries, 4u);
    EXPECT_EQ(summary.Skipped.size(), 2u) << "the sub-folder and the package itself";
    const TBytes bytes = ReadFileBytes(folder / "out.dat");
    EXPECT_EQ(summary.Bytes, bytes.size());
    EXPECT_EQ(FullNames(bytes),
              (std::vector<std::string>{"Alpha.png", "beta.jpg", "caf\xE9.png", "zeta.tga"}));

    // Packing the same folder again gives the same bytes.
    PackFolder(folder.Path, folder / "out.dat");
    EXPECT_EQ(ReadFileBytes(folder / "out.dat"), bytes);
}

TEST(PackageWriter, FailedPackLeavesTheOldPackage) {
    TScratchFolder folder;
    std::filesystem::create_directory(folder / "in");
    // A name the 8-bit code page cannot hold stops the pack before anything is written.
    folder.Write("in/\xE6\x97\xA5.png", {'x'});
    folder.Write("keep.dat", {'o', 'l', 'd'});
    EXPECT_THROW(PackFolder(folder / "in", folder / "keep.dat"), EPackageWriteError);
    EXPECT_THROW(PackFolder(folder / "missing", folder / "keep.dat"), EPackageWriteError);
    EXPECT_EQ(ReadFileBytes(folder / "keep.dat"), (TBytes{'o', 'l', 'd'}));
}
