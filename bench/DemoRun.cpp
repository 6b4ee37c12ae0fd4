// Program runs for the benchmarks, through the shell (xvfb-run and env).
#include "DemoRun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The process id in the folder name keeps concurrent bench processes out of each other's folders.
TDemoFolder::TDemoFolder(const std::string& name)
    : Path(fs::temp_directory_path() / ("vorkatt-" + name + "-" + std::to_string(::getpid()))) {
    fs::create_directories(Path);
    const fs::path package = fs::path(VORKATT_BINARY_DIR) / "run" / "vorkatt.dat";
    // Without a built package the program runs in the folder with none copied.
    if (fs::exists(package))
        fs::copy_file(package, Path / "vorkatt.dat", fs::copy_options::overwrite_existing);
}

TDemoFolder::~TDemoFolder() {
    // Uses the error_code overload, so a failed removal does not throw from the destructor.
    std::error_code ignored;
    fs::remove_all(Path, ignored);
}

namespace {

std::string Command(const fs::path& folder, const TDemoRun& run, bool stats) {
    // Keyboard settings: fullscreen off (08), shadows on (09) or off (08), device kind 10.
    std::ofstream(folder / "settings.dat", std::ios::binary)
        << '\x08' << (run.Shadows ? '\x09' : '\x08') << '\x02' << '\x0A';
    // With a display the shell execs the program. Without one, xvfb-run wraps it in a virtual
    // screen.
    const bool display = std::getenv("DISPLAY") != nullptr;
    std::string command = "cd '" + folder.string() + "' && " +
                          (display ? std::string("exec ") : "xvfb-run -a -s '-screen 0 1280x1024x24' ") +
                          "env VORKATT_HEADLESS=1 SDL_AUDIODRIVER=dummy " + run.Environment + " '" +
                          VORKATT_PROGRAM + "' --frames " + std::to_string(run.Frames) + " --frame-ms " +
                          run.FrameMs;
    if (stats)
        command += " --stats stats.json";
    if (!run.Script.empty())
        command += " --script '" + run.Script.string() + "'";
    return command;
}

} // namespace

bool TDemoFolder::Run(const TDemoRun& run, nlohmann::json& stats) const {
    // Removes the last run's figures, so a run that writes none cannot be read as fresh.
    fs::remove(Path / "stats.json");
    const std::string command = Command(Path, run, true);
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "the program did not run to its end: %s\n", command.c_str());
        return false;
    }
    std::ifstream file(Path / "stats.json");
    // With exceptions disabled, bad JSON yields a discarded value instead of throwing, and the
    // check below reports it.
    stats = nlohmann::json::parse(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(),
                                  nullptr, false);
    if (stats.is_discarded() || !stats.is_object()) {
        std::fprintf(stderr, "the program's figures in %s are not readable\n", (Path / "stats.json").c_str());
        return false;
    }
    return true;
}

bool TDemoFolder::RunForFinalMemory(const TDemoRun& run, long& residentKiB, std::vector<long>* trace) const {
    // exec all the way down: the child's process id is the program's own.
    const std::string command = Command(Path, run, false);
    // Forks the shell directly instead of using system(), so the parent has a process id to poll
    // in /proc.
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Page size in KiB, for example 4096 / 1024 = 4, which turns statm's page counts into KiB.
    const long pageKiB = ::sysconf(_SC_PAGESIZE) / 1024;
    const std::string statm = "/proc/" + std::to_string(child) + "/statm";
    constexpr int SamplesKept = 30; // 3 s of samples every 100 ms
    std::deque<long> samples;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, so this polls roughly every 100
    // ms until it ends or waitpid fails.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        long size = 0, resident = 0;
        std::ifstream file(statm);
        // The second field of statm is the resident page count. A failed read (the process already
        // gone) adds no sample.
        if (file >> size >> resident) {
            samples.push_back(resident * pageKiB);
            if (trace != nullptr)
                trace->push_back(samples.back());
            // Only the newest 30 samples are kept. The trace keeps all of them.
            if (samples.size() > SamplesKept)
                samples.pop_front();
        }
        ::usleep(100000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || samples.empty()) {
        std::fprintf(stderr, "the program did not run to its end: %s\n", command.c_str());
        return false;
    }
    // The largest of the kept samples, so a momentary dip does not set the figure.
    residentKiB = *std::max_element(samples.begin(), samples.end());
    return true;
}

double Number(const nlohmann::json& value) {
    // Null, and any other non-number value, reads as 0.
    return value.is_number() ? value.get<double>() : 0.0;
}
