// Whole-file reads and atomic replacing writes (POSIX).
#include "base/FileBytes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Formats "path: what (system message)" from an errno value the caller captured.
std::string Describe(const std::filesystem::path& path, const std::string& what, int error) {
    return path.string() + ": " + what + " (" + std::strerror(error) + ")";
}

// Closes the descriptor on scope exit, including when an exception is thrown; Release hands
// ownership back so it is not closed twice.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : Fd(fd) {}
    ~TFileDescriptor() {
        if (Fd >= 0)
            ::close(Fd);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Release() {
        const int fd = Fd;
        Fd = -1;
        return fd;
    }
    int Fd;
};

} // namespace

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Fd < 0)
        throw EFileError(Describe(path, "cannot open", errno));
    struct stat status;
    if (::fstat(file.Fd, &status) != 0)
        throw EFileError(Describe(path, "cannot read", errno));
    // Directories, pipes and devices are rejected, since their st_size does not give their content
    // length.
    if (!S_ISREG(status.st_mode))
        throw EFileError(path.string() + ": not a regular file");

    // Sized from fstat; bytes the file gains after that are not read.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.Fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EFileError(Describe(path, "cannot read", errno));
        if (n == 0)
            break; // the file shrank while we read it
        done += static_cast<std::size_t>(n);
    }
    // Trims the buffer when the file ended early.
    bytes.resize(done);
    return bytes;
}

void WriteFileReplacing(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // The temporary file sits in the target's folder so the final rename stays within one
    // filesystem and replaces the file in one step.
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // For "settings.cfg" the template is ".settings.cfg.XXXXXX"; mkostemp replaces the six X
    // characters in place.
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    TFileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.Fd < 0)
        throw EFileError(Describe(path, "cannot create a temporary file to write", errno));

    auto fail = [&](const std::string& what) {
        // errno is saved first because close and unlink may overwrite it.
        const int error = errno;
        ::close(file.Release());
        ::unlink(temporary.c_str());
        throw EFileError(Describe(path, what, error));
    };

    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(file.Fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure so the loop cannot spin forever.
        if (n <= 0)
            fail("cannot write");
        done += static_cast<std::size_t>(n);
    }
    // mkostemp creates the file as 0600; a settings file is an ordinary user file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // umask can only be read by setting it, hence the set-and-restore above; with mask 022 the
    // file becomes 0644.
    if (::fchmod(file.Fd, 0666 & ~mask) != 0)
        fail("cannot set the permissions of");
    // Flushed before the rename, so the new name never points at contents still unwritten.
    if (::fsync(file.Fd) != 0)
        fail("cannot flush");
    // close can still report a deferred write error, which must stop the rename.
    if (::close(file.Release()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw EFileError(Describe(path, "cannot write", error));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw EFileError(Describe(path, "cannot replace", error));
    }
}
