// The RAR backend: RAR 4 archives read by libarchive. The headers the reader sees
// come from this backend's own walk of the blocks; libarchive decodes the data. A
// set of volumes is asked for through the change-volume message as the walk meets
// an entry that runs on, and the volumes are then read together.
#include "platform/LibraryLoader.h"
#include "platform/rarlib/LibArchiveCalls.h"
#include "platform/rarlib/RarApi.h"
#include "platform/rarlib/RarBlocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qm::platform::rarlib {

namespace {

constexpr std::size_t kDataBlock = 64 * 1024;
// How far into a program file the archive of a self-extracting one is looked for.
constexpr std::int64_t kSfxScanLimit = 4 << 20;
// More volumes than this are taken for a broken chain.
constexpr int kMaxVolumes = 1000;

struct Entry {
    RarBlock block;
    std::uint32_t packedTotal = 0;
};

} // namespace

// A volume as libarchive reads it: the file from the archive's start on, past the
// program in front of a self-extracting archive.
struct VolumeInput {
    std::string name;
    std::int64_t start = 0;
    int fd = -1;
    std::vector<char> buffer;
};

struct RarArchiveData {
    // Present: the backend is offered only when the library could be loaded.
    const LibArchiveCalls& la = *LibArchive();
    std::string name;
    RarCallback callback = nullptr;
    void* userData = nullptr;
    std::vector<std::string> volumes;
    // Where the first volume's archive begins.
    std::int64_t start = 0;
    std::deque<VolumeInput> inputs;
    std::vector<Entry> entries;
    bool walked = false;
    // What stopped the walk short of the end of the set, after the entries before it.
    int walkFailure = 0;
    // The entry the last header was of (-1 before the first).
    long current = -1;
    // The entries libarchive has been moved past, and whether it broke down.
    long synced = -1;
    bool failed = false;
    archive* reader = nullptr;
    // libarchive's entry at synced.
    archive_entry* entry = nullptr;

    ~RarArchiveData() {
        if (reader) la.archive_read_free(reader);
    }
};

namespace {

RarReadAt FileReadAt(int fd) {
    return [fd](std::int64_t offset, void* buffer, std::size_t count) -> std::size_t {
        const ssize_t got = ::pread(fd, buffer, count, offset);
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    };
}

class Fd {
public:
    explicit Fd(const std::string& name) : fd_(::open(name.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Where a RAR 4 archive begins: at the file's start, or in a program file (a
// self-extracting archive) at the first marker within kSfxScanLimit; -1 when nowhere.
std::int64_t ArchiveStart(const RarReadAt& readAt) {
    if (ReadRarSignature(readAt, 0) == RarSignature::Rar4) return 0;
    char head[2] = {};
    if (readAt(0, head, 2) != 2 || head[0] != 'M' || head[1] != 'Z') return -1;
    std::vector<char> block(kDataBlock + kRarMarkerSize);
    for (std::int64_t at = 0; at < kSfxScanLimit; at += kDataBlock) {
        const std::size_t got = readAt(at, block.data(), block.size());
        for (std::size_t i = 0; i + kRarMarkerSize <= got; ++i)
            if (block[i] == 'R' && ReadRarSignature(readAt, at + static_cast<std::int64_t>(i)) ==
                                       RarSignature::Rar4)
                return at + static_cast<std::int64_t>(i);
        if (got < block.size()) break;
    }
    return -1;
}

// Walks one volume's blocks into the entry list; whether its last entry runs on.
// A result other than success stops the walk.
int WalkVolume(RarArchiveData& h, const std::string& volume, bool& runsOn, bool& newNumbering) {
    Fd fd(volume);
    if (fd.get() < 0) return rarOpenError;
    const RarReadAt readAt = FileReadAt(fd.get());
    const std::int64_t start = ArchiveStart(readAt);
    if (start < 0) return rarBadArchive;
    if (h.volumes.size() == 1) h.start = start;
    RarArchiveHeader main;
    if (!ReadRarArchiveHeader(readAt, start + kRarMarkerSize, main)) return rarReadError;
    if (main.HeadFlags & kRarHeadersEncrypted) return rarBadArchive;
    newNumbering = (main.HeadFlags & kRarNewNumbering) != 0;
    runsOn = false;
    std::int64_t pos = start + kRarMarkerSize + kRarArchiveHeaderSize;
    RarBlock block;
    for (RarBlockRead read; (read = ReadCheckedRarBlock(readAt, pos, block)) != RarBlockRead::End;) {
        if (read != RarBlockRead::Ok) return read == RarBlockRead::Cut ? rarReadError : rarBadData;
        if (block.HeadType == kRarFileBlock) {
            runsOn = (block.HeadFlags & kRarSplitAfter) != 0;
            if ((block.HeadFlags & kRarSplitBefore) && !h.entries.empty()) {
                // The last part carries the whole file's CRC.
                Entry& e = h.entries.back();
                e.packedTotal += block.PackedSize;
                e.block.FileCrc = block.FileCrc;
            } else if (!(block.HeadFlags & kRarSplitBefore)) {
                h.entries.push_back({block, block.PackedSize});
            }
        }
        const std::int64_t next = block.Next();
        if (next <= pos) break;
        pos = next;
    }
    return rarSuccess;
}

// Walks the first volume and every next one the callback agrees to.
int WalkSet(RarArchiveData& h) {
    h.walked = true;
    bool runsOn = false, newNumbering = false;
    std::string volume = h.name;
    for (int number = 0; number < kMaxVolumes; ++number) {
        if (number > 0) {
            char buffer[kRarVolumeNameSize] = {};
            std::strncpy(buffer, RarVolumeName(h.name, number, newNumbering).c_str(),
                         sizeof buffer - 1);
            if (!h.callback ||
                h.callback(rarChangeVolume, h.userData, reinterpret_cast<std::intptr_t>(buffer),
                           0) == -1) {
                h.walkFailure = rarAborted;
                return h.entries.empty() ? rarAborted : rarSuccess;
            }
            volume = buffer;
        }
        h.volumes.push_back(volume);
        const int result = WalkVolume(h, volume, runsOn, newNumbering);
        if (result != rarSuccess) {
            // The entries read before the damage are given, then the damage.
            h.walkFailure = number == 0 ? result : rarBrokenVolumes;
            return h.entries.empty() ? h.walkFailure : rarSuccess;
        }
        if (!runsOn) return rarSuccess;
    }
    return rarBrokenVolumes;
}

VolumeInput& Input(void* data) {
    return *static_cast<VolumeInput*>(data);
}

int OpenInput(archive*, void* data) {
    VolumeInput& v = Input(data);
    v.fd = ::open(v.name.c_str(), O_RDONLY | O_CLOEXEC);
    if (v.fd < 0 || ::lseek(v.fd, v.start, SEEK_SET) != v.start) return ARCHIVE_FATAL;
    v.buffer.resize(kDataBlock);
    return ARCHIVE_OK;
}

la_ssize_t ReadInput(archive*, void* data, const void** block) {
    VolumeInput& v = Input(data);
    *block = v.buffer.data();
    const ssize_t got = ::read(v.fd, v.buffer.data(), v.buffer.size());
    return got < 0 ? ARCHIVE_FATAL : got;
}

la_int64_t SeekInput(archive*, void* data, la_int64_t offset, int whence) {
    VolumeInput& v = Input(data);
    const off_t at = ::lseek(v.fd, whence == SEEK_SET ? offset + v.start : offset, whence);
    return at < 0 ? ARCHIVE_FATAL : at - v.start;
}

la_int64_t SkipInput(archive*, void* data, la_int64_t request) {
    VolumeInput& v = Input(data);
    const off_t before = ::lseek(v.fd, 0, SEEK_CUR);
    const off_t after = ::lseek(v.fd, request, SEEK_CUR);
    return before < 0 || after < 0 ? 0 : after - before;
}

int CloseInput(archive*, void* data) {
    VolumeInput& v = Input(data);
    if (v.fd >= 0) ::close(v.fd);
    v.fd = -1;
    return ARCHIVE_OK;
}

int SwitchInput(archive* a, void* from, void* to) {
    CloseInput(a, from);
    return OpenInput(a, to);
}

// libarchive reads the volumes through inputs of their own, which begin where each
// archive does.
int OpenReader(RarArchiveData& h) {
    const LibArchiveCalls& la = h.la;
    h.reader = la.archive_read_new();
    if (!h.reader) return rarNoMemory;
    la.archive_read_support_format_rar(h.reader);
    for (const std::string& v : h.volumes)
        h.inputs.push_back({v, h.inputs.empty() ? h.start : 0, -1, {}});
    la.archive_read_set_open_callback(h.reader, OpenInput);
    la.archive_read_set_read_callback(h.reader, ReadInput);
    la.archive_read_set_seek_callback(h.reader, SeekInput);
    la.archive_read_set_skip_callback(h.reader, SkipInput);
    la.archive_read_set_close_callback(h.reader, CloseInput);
    la.archive_read_set_switch_callback(h.reader, SwitchInput);
    for (VolumeInput& input : h.inputs)
        if (la.archive_read_append_callback_data(h.reader, &input) != ARCHIVE_OK)
            return rarNoMemory;
    if (la.archive_read_open1(h.reader) != ARCHIVE_OK) return rarOpenError;
    return rarSuccess;
}

// Moves libarchive to the current entry.
int Sync(RarArchiveData& h) {
    if (!h.reader) {
        const int result = OpenReader(h);
        if (result != rarSuccess) return result;
    }
    while (!h.failed && h.synced < h.current) {
        const int r = h.la.archive_read_next_header(h.reader, &h.entry);
        if (r == ARCHIVE_EOF) return rarBadData;
        if (r < ARCHIVE_WARN) h.failed = true;
        ++h.synced;
    }
    return h.failed ? rarBadData : rarSuccess;
}

class OutputFile {
public:
    explicit OutputFile(const char* name)
        : fd_(name ? ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600)
                   : -1) {}
    ~OutputFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    bool IsOpen() const { return fd_ >= 0; }
    bool Write(const void* data, std::size_t size) {
        const auto* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t put = ::write(fd_, p, size);
            if (put <= 0) return false;
            p += put;
            size -= static_cast<std::size_t>(put);
        }
        return true;
    }
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

RarHandle Open(RarOpenArchiveData& data) {
    data.OpenResult = rarSuccess;
    Fd fd(data.ArcName ? data.ArcName : "");
    if (fd.get() < 0) {
        data.OpenResult = rarOpenError;
        return nullptr;
    }
    const RarReadAt readAt = FileReadAt(fd.get());
    RarArchiveHeader main;
    const std::int64_t start = ArchiveStart(readAt);
    if (start < 0 || !ReadRarArchiveHeader(readAt, start + kRarMarkerSize, main) ||
        (main.HeadFlags & kRarHeadersEncrypted)) {
        data.OpenResult = rarBadArchive;
        return nullptr;
    }
    if (data.CmtBuf && data.CmtBufSize > 0) data.CmtBuf[0] = '\0';
    data.CmtSize = data.CmtState = 0;
    auto h = std::make_unique<RarArchiveData>();
    h->name = data.ArcName;
    return h.release();
}

int Close(RarHandle h) {
    delete h;
    return rarSuccess;
}

void SetCallback(RarHandle h, RarCallback callback, void* userData) {
    h->callback = callback;
    h->userData = userData;
}

// Copies name whole with its zero byte; false (target empty) when it does not fit.
bool CopyName(char (&target)[kRarNameSize], const std::string& name) {
    target[0] = '\0';
    if (name.size() >= sizeof target) return false;
    std::memcpy(target, name.c_str(), name.size() + 1);
    return true;
}

int ReadHeader(RarHandle h, RarHeaderData& header) {
    if (!h->walked) {
        const int result = WalkSet(*h);
        if (result != rarSuccess) return result;
    }
    if (h->current + 1 >= static_cast<long>(h->entries.size()))
        return h->walkFailure ? std::exchange(h->walkFailure, 0) : rarEndArchive;
    const RarBlock& b = h->entries[static_cast<std::size_t>(++h->current)].block;
    const bool named = CopyName(header.ArcName, h->name) && CopyName(header.FileName, b.FileName);
    header.Flags = b.HeadFlags;
    header.PackSize = h->entries[static_cast<std::size_t>(h->current)].packedTotal;
    header.UnpSize = b.UnpackedSize;
    header.HostOS = b.HostOS;
    header.FileCRC = b.FileCrc;
    header.FileTime = b.FileTime;
    header.UnpVer = b.UnpackVersion;
    header.Method = b.Method;
    header.FileAttr = b.FileAttributes;
    return named ? rarSuccess : rarNameTooLong;
}

// Asks for a password the way the reader expects, though this backend cannot use it.
void AskPassword(RarArchiveData& h) {
    char password[128] = {};
    if (h.callback)
        h.callback(rarNeedPassword, h.userData, reinterpret_cast<std::intptr_t>(password),
                   sizeof password);
}

int ProcessFile(RarHandle h, int operation, const char* /*destPath*/, const char* destName) {
    if (h->current < 0 || h->current >= static_cast<long>(h->entries.size())) return rarBadData;
    const RarBlock& b = h->entries[static_cast<std::size_t>(h->current)].block;
    if (operation == kRarSkip) return rarSuccess;
    if (b.HeadFlags & kRarEncrypted) {
        AskPassword(*h);
        return rarEncrypted;
    }
    const int synced = Sync(*h);
    if (synced != rarSuccess) return synced;
    std::unique_ptr<OutputFile> out;
    if (operation == kRarExtract) {
        out = std::make_unique<OutputFile>(destName);
        if (!out->IsOpen()) return rarCreateError;
    }
    // A symbolic link's data are its target, which libarchive keeps apart: they are
    // passed on as the entry's data, as a link is extracted as a file holding them.
    if (h->entry && h->la.archive_entry_filetype(h->entry) == AE_IFLNK) {
        const char* target = h->la.archive_entry_symlink(h->entry);
        const std::size_t size = target ? std::strlen(target) : 0;
        if (h->callback && size > 0 &&
            h->callback(rarProcessData, h->userData, reinterpret_cast<std::intptr_t>(target),
                        static_cast<std::intptr_t>(size)) == -1)
            return rarAborted;
        if (out && (!out->Write(target, size) || !out->Close())) return rarWriteError;
        return rarSuccess;
    }
    // The data are passed on in libarchive's own buffers, not copied.
    std::int64_t position = 0;
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int r = h->la.archive_read_data_block(h->reader, &block, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN || offset != position) {
            h->failed = true;
            return rarBadData;
        }
        position += static_cast<std::int64_t>(size);
        if (size == 0) continue;
        if (h->callback &&
            h->callback(rarProcessData, h->userData, reinterpret_cast<std::intptr_t>(block),
                        static_cast<std::intptr_t>(size)) == -1)
            return rarAborted;
        if (out && !out->Write(block, size)) return rarWriteError;
    }
    if (out && !out->Close()) return rarCloseError;
    return rarSuccess;
}

} // namespace

void RegisterRarLibrary() {
    RegisterLibrary(kRarLibrary,
                    {{"RAROpenArchive", AsProc<RarOpenArchiveFn>(Open)},
                     {"RARCloseArchive", AsProc<RarCloseArchiveFn>(Close)},
                     {"RARReadHeader", AsProc<RarReadHeaderFn>(ReadHeader)},
                     {"RARProcessFile", AsProc<RarProcessFileFn>(ProcessFile)},
                     {"RARSetCallback", AsProc<RarSetCallbackFn>(SetCallback)}},
                    [] { return LibArchive() != nullptr; });
}

} // namespace qm::platform::rarlib
