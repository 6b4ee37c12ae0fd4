// The package: directory reading, name matching, extraction, bad directories and entries.
#include "assets/VirtualFileSystem.h"

#include "assets/TaggedValues.h"
#include "support/AssetFiles.h"

#include <gtest/gtest.h>

namespace {

// Copies each character into one byte with no terminator, so Text("XYZ") is exactly three bytes
// and Text("") is an empty entry.
TBytes Text(const std::string& text) {
    return TBytes(text.begin(), text.end());
}

// Reads the whole buffer and ignores Position, so a check sees every byte the stream holds,
// including bytes before the point where extraction wrote.
std::string Contents(const TMemoryStream& stream) {
    return std::string(stream.Bytes.begin(), stream.Bytes.end());
}

// A directory written value by value, for the malformed cases.
TBytes Directory(void (*write)(TTaggedWriter&)) {
    // The writer starts empty, so the returned bytes are exactly the values the callback wrote. A
    // capture-free lambda converts to the function pointer this takes.
    TTaggedWriter writer;
    write(writer);
    return writer.Bytes();
}

} // namespace

TEST(Package, EmptyPackageFindsNothing) {
    TScratchFolder folder;
    folder.Write("empty.dat", BuildPackage({}));
    TVirtualFileSystem package;
    package.OpenPackage(folder / "empty.dat");
    EXPECT_TRUE(package.Files.empty());
    TMemoryStream stream;
    // With the package open but lacking the entry, extraction reports false instead of throwing;
    // only a missing package file makes it throw (see MissingPackageIsNamedWhenAnEntryIsNeeded).
    EXPECT_FALSE(package.ExtractFile("anything", stream));
    EXPECT_FALSE(package.HasFile("anything"));
}

TEST(Package, NamesMatchWithLettersFoldedOnly) {
    TScratchFolder folder;
    // The first and third entries differ only in letter case in directory, name and extension, so
    // they fold to the same name and lookup must pick whichever comes first in the directory.
    folder.Write("test.dat", BuildPackage({
                                 {"Concrete", ".JPG", "Textures\\", Text("first")},
                                 {"detail", ".tga", "", Text("detail")},
                                 {"concrete", ".jpg", "textures\\", Text("second")},
                                 {"empty", ".bin", "", {}},
                             }));
    TVirtualFileSystem package;
    package.OpenPackage(folder / "test.dat");
    // All four entries are kept, including the folded duplicate and the zero-length one.
    ASSERT_EQ(package.Files.size(), 4u);
    EXPECT_EQ(package.Files[0].Header.FullName(), "Textures\\Concrete.JPG"); // dir, name, extension
    // Each entry points back at the file system that read it.
    EXPECT_EQ(package.Files[0].Owner, &package);

    struct Case {
        const char* name;
        const char* contents; // nullptr: no match
    };
    // Matching needs directory, name and extension together: a bare name or a missing extension
    // finds nothing. A found empty entry returns true with no bytes, which the return value tells
    // apart from a miss.
    const Case cases[] = {
        {"textures\\concrete.jpg", "first"}, // the first of two equal names
        {"TEXTURES\\CONCRETE.JPG", "first"},
        {"DETAIL.TGA", "detail"},
        {"textures/concrete.jpg", nullptr}, // separators are not normalised
        {"concrete.jpg", nullptr},
        {"detail", nullptr},
        {"empty.bin", ""},
    };
    // A fresh stream per case lets a failed lookup be checked to leave the stream untouched.
    for (const Case& c : cases) {
        TMemoryStream stream;
        EXPECT_EQ(package.ExtractFile(c.name, stream), c.contents != nullptr) << c.name;
        if (c.contents != nullptr)
            EXPECT_EQ(Contents(stream), c.contents) << c.name;
        else
            EXPECT_TRUE(stream.Bytes.empty()) << c.name;
    }
}

TEST(Package, ExtractWritesAtThePositionAndRewinds) {
    TScratchFolder folder;
    folder.Write("test.dat", BuildPackage({{"x", ".bin", "", Text("XYZ")}}));
    TVirtualFileSystem package;
    package.OpenPackage(folder / "test.dat");
    TMemoryStream stream(Text("abcdef"));
    stream.Position = 2;
    // The stream holds "abcdef" at Position 2; extraction overwrites bytes 2 to 4 with "XYZ" and
    // leaves 'f' at byte 5, giving "abXYZf" with the size still 6.
    ASSERT_TRUE(package.ExtractFile("x.bin", stream));
    EXPECT_EQ(Contents(stream), "abXYZf");
    // Afterwards the position is 0, not the write start 2 or the write end 5.
    EXPECT_EQ(stream.Position, 0u);
}

TEST(Package, DirectoryLargerThanTheFirstReadIsRead) {
    TScratchFolder folder;
    std::vector<TTestEntry> entries;
    // Each name is "entry", one to four digits and 60 x's, 66 to 69 bytes, so 2000 names alone
    // take over 130000 bytes, more than the 64 KB first read mentioned below.
    for (int i = 0; i < 2000; ++i)
        entries.push_back(
            {"entry" + std::to_string(i) + std::string(60, 'x'), ".bin", "folder/", Text(std::to_string(i))});
    folder.Write("big.dat", BuildPackage(entries));
    TVirtualFileSystem package;
    package.OpenPackage(folder / "big.dat");
    ASSERT_EQ(package.Files.size(), 2000u);
    TMemoryStream stream;
    // The last entry can only be found if the directory was read past that first piece; its
    // directory "folder/" is matched as written, with the forward slash.
    ASSERT_TRUE(package.ExtractFile(entries[1999].FileDir + entries[1999].FileName + ".bin", stream));
    EXPECT_EQ(Contents(stream), "1999");
}

TEST(Package, MalformedDirectoriesRaiseAndKeepTheEarlierPackage) {
    TScratchFolder folder;
    // good.dat is opened before each bad one so the test can check that a failed open keeps the
    // earlier directory.
    folder.Write("good.dat", BuildPackage({{"a", ".bin", "", Text("A")}}));
    struct Case {
        const char* what;
        TBytes bytes;
        // The byte offset the read error must report.
        std::size_t offset;
    };
    // Counts below 0 or above 32767 fail at offset 0, where the count is. In the cut and
    // wrong-type cases the offset lies past the values that read correctly, such as the Boolean
    // after four good values, not at the start of the entry.
    const Case cases[] = {
        {"negative count", Directory([](TTaggedWriter& w) { w.WriteInteger(-1); }), 0},
        {"count above 32767", Directory([](TTaggedWriter& w) { w.WriteInteger(32768); }), 0},
        {"empty file", {}, 0},
        {"cut inside an entry", Directory([](TTaggedWriter& w) {
             w.WriteInteger(1);
             w.WriteString("name");
             w.WriteString(".ext");
         }),
         14},
        {"a Boolean where the size belongs", Directory([](TTaggedWriter& w) {
             w.WriteInteger(1);
             w.WriteString("n");
             w.WriteString("");
             w.WriteString("");
             w.WriteInteger(20);
             w.WriteBoolean(true);
         }),
         11},
        {"count larger than the entries", Directory([](TTaggedWriter& w) { w.WriteInteger(30000); }), 3},
    };
    for (const Case& c : cases) {
        TVirtualFileSystem package;
        package.OpenPackage(folder / "good.dat");
        folder.Write("bad.dat", c.bytes);
        try {
            package.OpenPackage(folder / "bad.dat");
            // ADD_FAILURE instead of FAIL, so the checks on the kept package still run for this
            // case.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ETaggedReadError& error) {
            EXPECT_EQ(error.Offset, c.offset) << c.what << ": " << error.what();
            // The message has to name the package file as well as the offset.
            EXPECT_NE(std::string(error.what()).find("bad.dat"), std::string::npos) << error.what();
        }
        // After the throw the one-entry directory from good.dat is still in place and still
        // extracts.
        ASSERT_EQ(package.Files.size(), 1u) << c.what;
        TMemoryStream stream;
        EXPECT_TRUE(package.ExtractFile("a.bin", stream)) << c.what;
    }

    // A missing package file changes nothing and says nothing.
    TVirtualFileSystem package;
    package.OpenPackage(folder / "good.dat");
    // A missing package neither throws nor clears the directory that was already read.
    EXPECT_NO_THROW(package.OpenPackage(folder / "missing.dat"));
    EXPECT_EQ(package.Files.size(), 1u);
    TMemoryStream stream;
    EXPECT_TRUE(package.ExtractFile("a.bin", stream));
}

TEST(Package, MissingPackageIsNamedWhenAnEntryIsNeeded) {
    TScratchFolder folder;
    TVirtualFileSystem package;
    package.OpenPackage(folder / "vorkatt.dat"); // silently: loose files may be all there is
    // HasFile only says false; of the two lookups, only extraction reports the missing package.
    EXPECT_FALSE(package.HasFile("hm256.bmp"));
    TMemoryStream stream;
    try {
        package.ExtractFile("hm256.bmp", stream);
        ADD_FAILURE() << "no error";
    } catch (const EPackageError& error) {
        // The message gives the package's file name and then the folder it was looked for in.
        EXPECT_EQ(std::string(error.what()), "vorkatt.dat not found in " + folder.Path.string());
    }
    // The throw leaves the stream empty.
    EXPECT_EQ(stream.Size(), 0u);
    // A package that exists afterwards is read as usual.
    folder.Write("vorkatt.dat", BuildPackage({{"hm256", ".bmp", "", Text("BM")}}));
    package.OpenPackage(folder / "vorkatt.dat");
    // The same stream is reused; it is still empty, so only the return value matters.
    EXPECT_TRUE(package.ExtractFile("hm256.bmp", stream));
}

TEST(Package, WrongFirstByteOfALargeFileIsNotReadWhole) {
    // 200 MB (sparse: it takes no disk) whose first byte is a Boolean's tag, as in a settings
    // file: the directory is wrong at byte 0, however much of the file is read.
    TScratchFolder folder;
    // The first byte is the tag of a Boolean, where the directory's count belongs.
    folder.Write("big.dat", {TagFalse, TagFalse, 0x02, 0x0A});
    // The rest of the file, up to 200 MB, is zeros.
    std::filesystem::resize_file(folder / "big.dat", 200u * 1024 * 1024);
    TVirtualFileSystem package;
    // Starting at 1, not 0, makes the offset check fail if no error is raised.
    std::size_t offset = 1;
    // The lambda catches the read error so the measurement finishes and the offset can be checked.
    const double megabytes = PeakMegabytesOf([&] {
        try {
            package.OpenPackage(folder / "big.dat");
        } catch (const ETaggedReadError& error) {
            offset = error.Offset;
        }
    });
    EXPECT_EQ(offset, 0u);
    EXPECT_LT(megabytes, 16.0); // the first 64 KB piece, not the 200 MB
}

TEST(Package, EntriesOutsideThePackageCannotBeExtracted) {
    TScratchFolder folder;
    // Four entries with (offset, size) pairs; e0 extracting as "zzzzz" shows that first is the
    // offset and second the size.
    TTaggedWriter writer;
    writer.WriteInteger(4);
    // e0 ends at byte 95 inside the 100-byte file; e1 starts far past the file's end; e2 has a
    // negative size; e3 starts at 0 but runs 10000 bytes past the end.
    const std::pair<std::int32_t, std::int32_t> entries[] = {{90, 5}, {0x7FFFFFF0, 1}, {10, -1}, {0, 10000}};
    for (std::size_t i = 0; i < 4; ++i) {
        writer.WriteString("e" + std::to_string(i));
        writer.WriteString("");
        writer.WriteString("");
        writer.WriteInteger(entries[i].first);
        writer.WriteInteger(entries[i].second);
    }
    TBytes bytes = writer.Bytes();
    // Pads the directory with 'z' up to 100 bytes, so bytes 90 to 94 hold what e0 names.
    bytes.resize(100, 'z');
    // Offset 2^31 needs the 64-bit tag.
    const std::uint8_t far[] = {0x13, 0, 0, 0, 0x80, 0, 0, 0, 0};
    TTaggedWriter high;
    high.WriteInteger(1);
    high.WriteString("high");
    high.WriteString("");
    high.WriteString("");
    // The offset is written raw because it needs the 64-bit form; the size after it is an ordinary
    // 1.
    high.WriteRaw(far, sizeof far);
    high.WriteInteger(1);
    folder.Write("bad.dat", bytes);
    folder.Write("high.dat", high.Bytes());

    TVirtualFileSystem package;
    package.OpenPackage(folder / "bad.dat");
    TMemoryStream stream;
    EXPECT_TRUE(package.ExtractFile("e0", stream));
    EXPECT_EQ(Contents(stream), "zzzzz");
    for (const char* name : {"e1", "e2", "e3"}) {
        TMemoryStream untouched;
        // Each out-of-range entry throws EPackageError instead of returning false, and writes
        // nothing into its stream.
        EXPECT_THROW(package.ExtractFile(name, untouched), EPackageError) << name;
        EXPECT_TRUE(untouched.Bytes.empty());
    }
    package.OpenPackage(folder / "high.dat");
    try {
        package.ExtractFile("high", stream);
        ADD_FAILURE() << "offset 2^31 extracted";
    } catch (const EPackageError& error) {
        // The message must show the offset as 2147483648, read as a 64-bit value and not wrapped
        // to a negative 32-bit number.
        EXPECT_NE(std::string(error.what()).find("offset 2147483648"), std::string::npos) << error.what();
    }
}
