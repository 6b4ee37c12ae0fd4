// vorkatt-assets pack as a user runs it: the generated folder packs into the very package the
// build made, and a bad folder or command line gets its one line and exit status.
#include "tools/PackageCommands.h"

#include "base/FileBytes.h"
#include "support/AssetFiles.h"
#include "tools/AssetGenerator.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(PackCommand, GeneratedFolderPacksIntoTheBuildsPackage) {
    const TScratchFolder folder;
    const std::filesystem::path built = std::filesystem::path(VORKATT_BINARY_DIR) / "run" / PackageFileName;
    std::ostringstream out, error;
    ASSERT_EQ(RunPackCommand({std::string(VORKATT_ASSET_FOLDER), (folder / "v.dat").string()}, out, error),
              ExitSuccess)
        << error.str();
    EXPECT_EQ(ReadFileBytes(folder / "v.dat"), ReadFileBytes(built));
    EXPECT_NE(out.str().find("packed 15 files"), std::string::npos) << out.str();
}

TEST(PackCommand, BadFolderOrCommandLine) {
    const TScratchFolder folder;
    folder.Write("old.dat", {1, 2, 3});
    std::ostringstream out, error;
    EXPECT_EQ(RunPackCommand({(folder / "missing").string(), (folder / "old.dat").string()}, out, error),
              ExitBadFile);
    EXPECT_EQ(error.str(), (folder / "missing").string() + ": no such folder\n");
    EXPECT_EQ(ReadFileBytes(folder / "old.dat"), (TBytes{1, 2, 3})) << "the package stays as it was";
    EXPECT_EQ(RunPackCommand({folder.Path.string()}, out, error), ExitUsage);
    EXPECT_EQ(RunPackCommand({"a", "b", "c"}, out, error), ExitUsage);
}
