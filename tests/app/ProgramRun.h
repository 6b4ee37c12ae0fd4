// Runs the real program in a working folder of its own, the way a user or a script would:
// headless message boxes, its own stderr and stdout, a time limit.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct TProgramResult {
    int ExitStatus = -1; // -1: killed or did not end in time
    std::string Stdout;
    std::string Stderr;
};

TProgramResult RunProgram(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment = {}, int timeoutSeconds = 120);
// The same for another build of the program (an installed copy). Its output goes to .stdout and
// .stderr in `folder`.
TProgramResult RunProgramFile(const std::filesystem::path& program, const std::filesystem::path& folder,
                              const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment = {}, int timeoutSeconds = 120);

// The environment for a run that needs no pictures: Mesa's no-op driver (GALLIUM_NOOP=1, every
// GL call goes through Mesa's front end but nothing is drawn) where it works, else nothing more
// (llvmpipe draws). Some Mesa releases crash in the no-op driver while the GL context is made,
// so it is tried once, in a child process that opens a window the program's way.
std::vector<std::string> NoDrawingEnvironment();
