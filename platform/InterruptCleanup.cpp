#include "platform/InterruptCleanup.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm::platform {

namespace {

// The handler may only read what it finds complete: a slot is written while it is
// Filling and read only once it is Held.
enum SlotState : int { Free, Filling, Held };

struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX] = {};
};

constexpr int kSlots = 64;
// Zero in the program image: no page of it is touched before a path is held.
constinit Slot slots[kSlots];

constexpr int kMaxDepth = 16;

// A record of the kernel's directory listing.
struct Entry {
    ino64_t inode;
    off64_t next;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Removes what a folder holds, by raw directory reads (no allocation), sub-folders to
// kMaxDepth levels.
void EmptyFolder(int parent, const char* folder, int depth) {
    const int fd = ::openat(parent, folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    alignas(8) char buffer[2048];
    // Removing entries shifts the listing: it is read again while a pass removed any.
    for (int pass = 0, removed = 1; removed > 0 && pass < 64; ++pass) {
        removed = 0;
        ::lseek(fd, 0, SEEK_SET);
        for (;;) {
            const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (long at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
                const char* name = entry->name;
                at += entry->length;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
                const bool folder = entry->type == DT_DIR;
                if (folder && depth < kMaxDepth) EmptyFolder(fd, name, depth + 1);
                if (::unlinkat(fd, name, folder ? AT_REMOVEDIR : 0) == 0) ++removed;
            }
        }
    }
    ::close(fd);
}

void RemoveHeld(int signal) {
    // Files first, then the folders they may lie in.
    for (Slot& slot : slots)
        if (slot.state.load() == Held && ::unlink(slot.path) == 0) slot.state.store(Free);
    for (Slot& slot : slots)
        if (slot.state.load() == Held) {
            EmptyFolder(AT_FDCWD, slot.path, 0);
            ::rmdir(slot.path);
        }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

DeferInterrupts::DeferInterrupts() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, signal);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
}

DeferInterrupts::~DeferInterrupts() {
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

void HoldTempPath(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.empty() || text.size() >= PATH_MAX) return;
    for (Slot& slot : slots) {
        int expected = Free;
        if (!slot.state.compare_exchange_strong(expected, Filling)) continue;
        std::memcpy(slot.path, text.c_str(), text.size() + 1);
        slot.state.store(Held);
        return;
    }
}

void DropTempPath(const std::filesystem::path& path) {
    const std::string& text = path.native();
    for (Slot& slot : slots) {
        int expected = Held;
        if (slot.state.load() != Held || std::strcmp(slot.path, text.c_str()) != 0) continue;
        slot.state.compare_exchange_strong(expected, Free);
        return;
    }
}

void RemoveTempPathsOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = RemoveHeld;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, signal);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace qm::platform
