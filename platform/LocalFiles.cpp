/*
 * Moves and copies local files through system calls that refuse an existing name, so the kernel
 * itself decides whether a name is free at the moment it is taken. A move tries renameat2 first
 * and takes a fallback, chosen by file or folder, only when the no-replace flag is unsupported. A
 * copy first rules out a destination inside its source, then walks the tree and treats each entry
 * by its own type. Failures travel up as errno values in an error_code.
 */
#include "platform/LocalFiles.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::platform {

namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// renameat2's answers for a file system or kernel without the no-replace flag.
bool NoReplaceUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// mkdir claims the new name and fails with EEXIST when it is taken. rename may then replace that
// folder because it is empty; if something was put into it meanwhile, both rename and rmdir fail
// and the content stays.
std::error_code RenameFolderOntoNewFolder(const std::filesystem::path& from,
                                          const std::filesystem::path& to) {
    if (::mkdir(to.c_str(), 0700) != 0) return LastError();
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    // Kept before the cleanup call, which may change errno.
    const std::error_code error = LastError();
    ::rmdir(to.c_str());
    return error;
}

// link refuses an existing name, where a plain rename would replace it. If the old name cannot be
// removed, the new one is taken back.
std::error_code LinkThenUnlink(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::link(from.c_str(), to.c_str()) != 0) return LastError();
    if (::unlink(from.c_str()) == 0) return {};
    const std::error_code error = LastError();
    ::unlink(to.c_str());
    return error;
}

std::error_code CopyFileExclusively(const std::filesystem::path& from,
                                    const std::filesystem::path& to, mode_t mode) {
    const UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!in.valid()) return LastError();
    // O_EXCL also refuses a symbolic link under this name, even one that points nowhere.
    const UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777));
    if (!out.valid()) return LastError();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        std::error_code error;
        if (got < 0) error = LastError();
        // write may take less than it is given: after 4096 of 65536 bytes the next call starts at
        // offset 4096 with 61440 left.
        for (ssize_t done = 0; !error && done < got;) {
            const ssize_t put = ::write(out.get(), buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0)
                error = LastError();
            else
                done += put;
        }
        if (error) {
            ::unlink(to.c_str());
            return error;
        }
        if (got == 0) return {};
    }
}

std::error_code CopyLink(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(from, error);
    if (error) return error;
    if (::symlink(target.c_str(), to.c_str()) != 0) return LastError();
    return {};
}

bool IsInside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    const std::string a = std::filesystem::weakly_canonical(inner).string();
    const std::string b = std::filesystem::weakly_canonical(outer).string();
    // The slash test keeps /a/bc from counting as inside /a/b. An outer path of "/" already ends
    // in its slash.
    return a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 &&
                      (b.back() == '/' || a[b.size()] == '/'));
}

std::error_code CopyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
    struct stat info;
    // lstat looks at the link itself, so a link to a folder is not walked.
    if (::lstat(from.c_str(), &info) != 0) return LastError();
    if (S_ISLNK(info.st_mode)) return CopyLink(from, to);
    if (S_ISREG(info.st_mode)) return CopyFileExclusively(from, to, info.st_mode);
    if (!S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::operation_not_supported);
    // The owner's bits are added so that entries can be created in the copy of a read-only folder:
    // 0555 is asked for as 0755.
    if (::mkdir(to.c_str(), (info.st_mode & 07777) | S_IRWXU) != 0) return LastError();
    std::error_code error;
    for (std::filesystem::directory_iterator it(from, error), end; !error && it != end;
         it.increment(error)) {
        error = CopyTree(it->path(), to / it->path().filename());
    }
    return error;
}

} // namespace

std::error_code RenameNoReplace(const std::filesystem::path& from,
                                const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (!NoReplaceUnsupported(errno)) return LastError();
    struct stat info;
    if (::lstat(from.c_str(), &info) != 0) return LastError();
    return S_ISDIR(info.st_mode) ? RenameFolderOntoNewFolder(from, to) : LinkThenUnlink(from, to);
}

std::error_code CopyNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (IsInside(to, from)) return std::make_error_code(std::errc::invalid_argument);
    return CopyTree(from, to);
}

} // namespace qm::platform
