/*
 * Reads and replaces whole files with plain system calls and turns their failures into FileError.
 * A replacement is prepared in a temporary file beside the target, which gets its mode, its data
 * and a flush before the rename, and is unlinked when one of these steps fails.
 */
#include "platform/FileUtil.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::platform {

namespace {
// Takes the reason from errno, so it has to follow the failed call directly.
[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path) {
    throw FileError(what + " " + path.string() + ": " + std::strerror(errno));
}
} // namespace

std::optional<std::string> ReadFileIfExists(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // ENOTDIR means that an earlier part of the path is no folder, so the file cannot exist
        // either.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        Fail("cannot open", path);
    }
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("cannot read", path);
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    return data;
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view data,
                         std::optional<unsigned> forcedMode) {
    // The temporary file must share the target's folder, since rename cannot cross file systems.
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // For /a/b.ini the template is /a/.b.ini.XXXXXX, and mkostemp writes the name it chose back
    // into temp.
    std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) Fail("cannot create a temporary file beside", path);
    try {
        struct stat old {};
        const mode_t mode = forcedMode                              ? static_cast<mode_t>(*forcedMode)
                            : ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777)
                                                              : 0644;
        // mkostemp creates the file with mode 0600, and fchmod sets the wanted mode regardless of
        // the umask.
        if (::fchmod(fd.get(), mode) != 0) Fail("cannot set the mode of", temp);
        size_t written = 0;
        while (written < data.size()) {
            const ssize_t n = ::write(fd.get(), data.data() + written, data.size() - written);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("cannot write", temp);
            }
            // A write may take fewer bytes than offered; the next one goes on from here.
            written += static_cast<size_t>(n);
        }
        if (::fsync(fd.get()) != 0) Fail("cannot flush", temp);
        if (::close(fd.release()) != 0) Fail("cannot close", temp);
        if (::rename(temp.c_str(), path.c_str()) != 0) Fail("cannot replace", path);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

} // namespace qm::platform
