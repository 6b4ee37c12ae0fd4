// vorkatt-assets list, extract and pack: the entries of an asset package.
#pragma once

#include "tools/AssetToolCommand.h"

// list PACKAGE: one line per entry, "<offset> <size> <full name>", in directory order.
int RunListCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& error);

// extract PACKAGE NAME [OUT]: writes the first entry named NAME (letter case ignored) to OUT,
// or to the entry's base name in the current folder. Folders and ".." in entry names are
// never followed, and a file of that name that exists already is not replaced (OUT given
// explicitly is replaced, atomically).
int RunExtractCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& error);

// pack FOLDER PACKAGE: every regular file directly in FOLDER, sorted by name, into PACKAGE,
// which is replaced atomically (a failed pack leaves it as it was). Sub-folders, and PACKAGE
// itself when it lies in FOLDER, are left out and named on `out`. File names are stored in
// the program's 8-bit code page; a name it cannot hold, or two names that differ only in
// letter case, are refused.
int RunPackCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& error);
