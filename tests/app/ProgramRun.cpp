// Program runs with fork and exec.
#include "ProgramRun.h"

#include "base/FileBytes.h"
#include "platform/Window.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Returns the file's bytes as text, or empty text when ReadFileBytes throws EFileError, so a run
// whose output file cannot be read gives empty output instead of an exception.
std::string ReadText(const fs::path& path) {
    try {
        const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
        return std::string(bytes.begin(), bytes.end());
    } catch (const EFileError&) {
        return {};
    }
}

// True when a window with a GL context opens under the no-op driver, in a child process that
// may die trying.
bool NoOpDriverOpensAWindow() {
    // The probe runs in a forked child, so a crash while making the GL context ends only the
    // child; _exit leaves without running the forked copy's destructors or exit handlers.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("GALLIUM_NOOP", "1", 1);
        try {
            TWindowOptions options;
            options.Width = 64;
            options.Height = 64;
            options.Hidden = true;
            TPlatformWindow window(options);
            window.SwapBuffers();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    // True only when fork succeeded and the child ended normally with status 0; a failed fork
    // (-1), a signal or exit status 1 all count as not working.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

std::vector<std::string> NoDrawingEnvironment() {
    // A function-local static, so the probe and its message happen once per test process and later
    // calls reuse the answer.
    static const bool usable = [] {
        const bool works = NoOpDriverOpensAWindow();
        if (!works)
            std::fprintf(stderr, "Mesa's no-op driver cannot open a window here: runs without pictures use "
                                 "llvmpipe\n");
        return works;
    }();
    if (usable)
        return {"GALLIUM_NOOP=1"};
    return {};
}

TProgramResult RunProgram(const fs::path& folder, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment, int timeoutSeconds) {
    return RunProgramFile(VORKATT_PROGRAM, folder, arguments, environment, timeoutSeconds);
}

TProgramResult RunProgramFile(const fs::path& program, const fs::path& folder,
                              const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment, int timeoutSeconds) {
    const fs::path out = folder / ".stdout", err = folder / ".stderr";
    // The pointers point into argv's own strings, so argv must stay alive until execv; execv needs
    // the closing nullptr.
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        // The child reports its own failures as exit status 126 (chdir or open) or 127 (execv
        // returned), which the caller sees as ExitStatus like any other.
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        const int outFile = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFile = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outFile < 0 || errFile < 0)
            ::_exit(126);
        ::dup2(outFile, STDOUT_FILENO);
        ::dup2(errFile, STDERR_FILENO);
        ::setenv("VORKATT_HEADLESS", "1", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        // putenv comes after setenv, so an entry in environment overrides VORKATT_HEADLESS or
        // SDL_AUDIODRIVER.
        for (const std::string& variable : environment)
            ::putenv(const_cast<char*>(variable.c_str()));
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    TProgramResult result;
    // A failed fork returns ExitStatus -1 with empty output.
    if (child < 0)
        return result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    // Polls every 20 ms; past the deadline the child is killed and reaped, and status -1 keeps
    // ExitStatus at -1. With 120 seconds that is about 6000 polls.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child ended by a signal also leaves ExitStatus at -1.
    if (status != -1 && WIFEXITED(status))
        result.ExitStatus = WEXITSTATUS(status);
    result.Stdout = ReadText(out);
    result.Stderr = ReadText(err);
    // Both capture files are removed, so the folder keeps only what the program itself wrote.
    fs::remove(out);
    fs::remove(err);
    return result;
}
