// vorkatt-assets: lists, extracts, checks and packs the program's asset files. Each command is one
// function (tools/*Commands.h); this table is the whole dispatcher.
#include "tools/AssetToolCommand.h"
#include "tools/InfoCommand.h"
#include "tools/PackageCommands.h"

#include <cstring>
#include <exception>
#include <iostream>

namespace {

struct TCommandEntry {
    const char* Name;
    const char* Arguments; // for the usage line
    TAssetToolCommand Run;
};

const TCommandEntry Commands[] = {
    {"list", "PACKAGE", RunListCommand},
    {"extract", "PACKAGE NAME [OUT]", RunExtractCommand},
    {"info", "FILE", RunInfoCommand},
    {"pack", "FOLDER PACKAGE", RunPackCommand},
};

int Usage() {
    std::cerr << "usage:\n";
    for (const TCommandEntry& command : Commands)
        std::cerr << "  vorkatt-assets " << command.Name << ' ' << command.Arguments << '\n';
    return ExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    for (const TCommandEntry& command : Commands) {
        if (std::strcmp(argv[1], command.Name) != 0)
            continue;
        const std::vector<std::string> arguments(argv + 2, argv + argc);
        try {
            const int status = command.Run(arguments, std::cout, std::cerr);
            if (status == ExitUsage)
                std::cerr << "usage: vorkatt-assets " << command.Name << ' ' << command.Arguments << '\n';
            return status;
        } catch (const std::exception& failure) {
            // Commands report bad files themselves; this is for what no file explains (memory).
            std::cerr << "vorkatt-assets: " << failure.what() << '\n';
            return ExitBadFile;
        }
    }
    std::cerr << "vorkatt-assets: unknown command \"" << argv[1] << "\"\n";
    return Usage();
}
