// What every command of vorkatt-assets shares: its signature, exit statuses and output
// conventions. A command gets the arguments after its name, writes its results to `out`
// and a failure as one line "<file>: <what is wrong>" to `error`.
#pragma once

#include <ostream>
#include <string>
#include <vector>

constexpr int ExitSuccess = 0;
constexpr int ExitBadFile = 1; // a malformed, unsupported, missing or unwritable file
constexpr int ExitUsage = 2;   // wrong arguments; the dispatcher prints the command's usage

using TAssetToolCommand = int (*)(const std::vector<std::string>& arguments, std::ostream& out,
                                  std::ostream& error);

// Text of the program's 8-bit code page as UTF-8 for the terminal, with control characters
// written as \xNN so that one name stays on one line.
std::string PrintableName(const std::string& text);

// Writes "<message>" as one line (line breaks inside become blanks) and returns ExitBadFile.
int ReportBadFile(std::ostream& error, const std::string& message);
