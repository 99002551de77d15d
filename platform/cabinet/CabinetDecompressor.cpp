// The decompressor backend: libmspack does the cabinet work on a file system of our
// own that runs on the caller's callbacks. Extracted bytes go straight to the handle
// the copy-file answer gave; nothing is written anywhere else.
#include "platform/LibraryLoader.h"
#include "platform/cabinet/CabinetApi.h"
#include "platform/cabinet/CabinetRecords.h"
#include "platform/cabinet/MspackCalls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qm::platform::cabinet {

constexpr int kReadBuffer = 64 * 1024;

// The name under which libmspack opens the output of the entry being extracted.
constexpr const char* kOutputName = "\x01output";

struct BoundSystem {
    mspack_system system;
    FdiContextData* owner;
};

struct FdiContextData {
    BoundSystem bound{};
    CabFileCallbacks callbacks;
    void* callbackContext = nullptr;
    CabError* error = nullptr;
    mscab_decompressor* decompressor = nullptr;
    // Decodes entries whose blocks were checked here, without checking them again.
    mscab_decompressor* unchecked = nullptr;
    std::intptr_t outputHandle = -1;
    bool aborted = false;
};

namespace {

// What stands behind the file pointers libmspack gets from this system.
struct OpenFile {
    FdiContextData* context;
    std::intptr_t handle;
    bool output;
};

OpenFile* Of(mspack_file* f) {
    return reinterpret_cast<OpenFile*>(f);
}

mspack_file* AsFile(OpenFile* f) {
    return reinterpret_cast<mspack_file*>(f);
}

FdiContextData* Owner(mspack_system* self) {
    return reinterpret_cast<BoundSystem*>(self)->owner;
}

mspack_file* SysOpen(mspack_system* self, const char* name, int mode) {
    FdiContextData* c = Owner(self);
    if (std::strcmp(name, kOutputName) == 0) return AsFile(new OpenFile{c, c->outputHandle, true});
    int flags = kOpenBinary;
    if (mode == MSPACK_SYS_OPEN_WRITE) flags |= kOpenCreate | kOpenWriteOnly;
    else if (mode != MSPACK_SYS_OPEN_READ) flags |= kOpenReadWrite;
    int error = 0;
    const std::intptr_t h = c->callbacks.Open(c->callbackContext, name, flags, 0, error);
    if (h == -1) return nullptr;
    return AsFile(new OpenFile{c, h, false});
}

void SysClose(mspack_file* file) {
    OpenFile* f = Of(file);
    if (!f) return;
    int error = 0;
    if (!f->output) f->context->callbacks.Close(f->context->callbackContext, f->handle, error);
    delete f;
}

int SysRead(mspack_file* file, void* buffer, int bytes) {
    OpenFile* f = Of(file);
    if (bytes < 0) return -1;
    int error = 0;
    const std::uint32_t got = f->context->callbacks.Read(
        f->context->callbackContext, f->handle, buffer, static_cast<std::uint32_t>(bytes), error);
    return got > static_cast<std::uint32_t>(bytes) ? -1 : static_cast<int>(got);
}

int SysWrite(mspack_file* file, void* buffer, int bytes) {
    OpenFile* f = Of(file);
    if (bytes < 0) return -1;
    int error = 0;
    const std::uint32_t put = f->context->callbacks.Write(
        f->context->callbackContext, f->handle, buffer, static_cast<std::uint32_t>(bytes), error);
    if (put == static_cast<std::uint32_t>(-1)) {
        f->context->aborted = true;
        return -1;
    }
    return static_cast<int>(put);
}

int SysSeek(mspack_file* file, off_t offset, int mode) {
    OpenFile* f = Of(file);
    int error = 0;
    const int origin = mode == MSPACK_SYS_SEEK_CUR ? 1 : mode == MSPACK_SYS_SEEK_END ? 2 : 0;
    return f->context->callbacks.Seek(f->context->callbackContext, f->handle, offset, origin,
                                      error) < 0
               ? -1
               : 0;
}

off_t SysTell(mspack_file* file) {
    OpenFile* f = Of(file);
    int error = 0;
    return static_cast<off_t>(
        f->context->callbacks.Seek(f->context->callbackContext, f->handle, 0, 1, error));
}

void SysMessage(mspack_file*, const char*, ...) {}

void* SysAlloc(mspack_system*, size_t bytes) {
    return std::malloc(bytes);
}
void SysFree(void* p) {
    std::free(p);
}
void SysCopy(void* src, void* dest, size_t bytes) {
    std::memmove(dest, src, bytes);
}

bool Fail(FdiContextData* c, std::int32_t code) {
    *c->error = {code, 0, 1};
    return false;
}

std::int32_t CodeOf(int mspackError) {
    switch (mspackError) {
    case MSPACK_ERR_OPEN:
        return fdieCabinetNotFound;
    case MSPACK_ERR_SIGNATURE:
        return fdieNotACabinet;
    case MSPACK_ERR_NOMEMORY:
        return fdieAllocFail;
    case MSPACK_ERR_WRITE:
        return fdieTargetFile;
    default:
        return fdieCorruptCabinet;
    }
}

// Reads of a file opened through the context's callbacks.
class CallbackFile {
public:
    CallbackFile(FdiContextData* c, const std::string& name) : c_(c) {
        int error = 0;
        handle_ = c->callbacks.Open(c->callbackContext, name.c_str(), kOpenBinary, 0, error);
    }
    ~CallbackFile() {
        int error = 0;
        if (handle_ != -1) c_->callbacks.Close(c_->callbackContext, handle_, error);
    }
    CallbackFile(const CallbackFile&) = delete;
    CallbackFile& operator=(const CallbackFile&) = delete;
    bool IsOpen() const { return handle_ != -1; }
    CabReadAt ReadAt() {
        return [this](std::int64_t offset, void* buffer, std::size_t count) -> std::size_t {
            int error = 0;
            if (c_->callbacks.Seek(c_->callbackContext, handle_, offset, 0, error) != offset)
                return 0;
            const std::uint32_t got = c_->callbacks.Read(c_->callbackContext, handle_, buffer,
                                                         static_cast<std::uint32_t>(count), error);
            return got > count ? 0 : got;
        };
    }

private:
    FdiContextData* c_;
    std::intptr_t handle_ = -1;
};

// The cabinets one copy opened. A cabinet appended to another is freed with it, so
// only the others are closed.
class OpenCabinets {
public:
    explicit OpenCabinets(mscab_decompressor* d) : d_(d) {}
    ~OpenCabinets() {
        for (auto it = cabs_.rbegin(); it != cabs_.rend(); ++it)
            d_->close(d_, *it);
    }
    OpenCabinets(const OpenCabinets&) = delete;
    OpenCabinets& operator=(const OpenCabinets&) = delete;
    mscabd_cabinet* Open(const std::string& name) {
        // The library keeps the name's pointer for as long as the cabinet is open.
        mscabd_cabinet* cab = d_->open(d_, names_.emplace_back(name).c_str());
        if (cab) cabs_.push_back(cab);
        return cab;
    }
    void Joined(mscabd_cabinet* cab) { cabs_.erase(std::find(cabs_.begin(), cabs_.end(), cab)); }

private:
    mscab_decompressor* d_;
    std::deque<std::string> names_;
    std::vector<mscabd_cabinet*> cabs_;
};

struct CopyRun {
    FdiContextData* c;
    FdiNotify notify;
    void* userData;
    std::string path;
    std::string name;
    CabinetHeader header;
    std::vector<CabinetFileRecord> records;
    // Folders a decompressor could not decode: its state there is no ground to go on
    // from, so the later entries of the folder fail with it.
    std::set<std::pair<const mscab_decompressor*, const mscabd_folder*>> broken;
};

// The header and file records of the cabinet name: 0, or the error code.
std::int32_t LayoutError(FdiContextData* c, const std::string& name, CabinetHeader& header,
                         std::vector<CabinetFileRecord>& records) {
    CallbackFile file(c, name);
    if (!file.IsOpen()) return fdieCabinetNotFound;
    const CabReadAt readAt = file.ReadAt();
    if (!ReadCabinetHeader(readAt, 0, header)) return fdieNotACabinet;
    if (!ReadCabinetFileRecords(readAt, 0, header, records)) return fdieCorruptCabinet;
    return 0;
}

bool ReadLayout(FdiContextData* c, const std::string& name, CabinetHeader& header,
                std::vector<CabinetFileRecord>& records) {
    const std::int32_t code = LayoutError(c, name, header, records);
    return code == 0 || Fail(c, code);
}

// A cabinet's first folder began in the cabinet before when one of its records
// says so.
bool FirstFolderContinued(const std::vector<CabinetFileRecord>& records) {
    return std::any_of(records.begin(), records.end(),
                       [](const CabinetFileRecord& r) { return r.ContinuedFromPrevious(); });
}

// Only the file part of a neighbour's stored name counts: the set lies in one folder.
std::string NeighbourFile(const std::string& stored) {
    return stored.substr(stored.find_last_of("/\\") + 1);
}

std::intptr_t Notify(CopyRun& run, FdiNotificationType type, FdiNotification n) {
    n.UserData = run.userData;
    return run.notify(type, n);
}

// Joins the cabinets after cab until the folder continued at its end is whole; each
// is asked for through the next-cabinet notification. False with the error record set.
bool AppendNext(CopyRun& run, OpenCabinets& open, mscabd_cabinet* cab) {
    std::set<std::string> visited{run.name};
    CabinetHeader last = run.header;
    while (last.CabFlags & kCabFlagNext) {
        char pathBuffer[kLocalPathBufferSize] = {};
        char nameBuffer[kPathBufferSize] = {};
        std::strncpy(pathBuffer, run.path.c_str(), kLocalPathBufferSize - 1);
        std::strncpy(nameBuffer, last.NextCabinet.c_str(), kPathBufferSize - 1);
        FdiNotification n;
        n.Name1 = nameBuffer;
        n.Name2 = last.NextDisk.c_str();
        n.Name3 = pathBuffer;
        if (Notify(run, fdintNextCabinet, n) == -1) return Fail(run.c, fdieUserAbort);
        const std::string name = std::string(pathBuffer) + nameBuffer;
        CabinetHeader next;
        std::vector<CabinetFileRecord> records;
        if (!visited.insert(name).second) return Fail(run.c, fdieWrongCabinet);
        if (!ReadLayout(run.c, name, next, records)) return false;
        mscabd_cabinet* nextCab = open.Open(name);
        if (!nextCab) return Fail(run.c, CodeOf(run.c->decompressor->last_error(run.c->decompressor)));
        if (run.c->decompressor->append(run.c->decompressor, cab, nextCab) != MSPACK_ERR_OK)
            return Fail(run.c, fdieWrongCabinet);
        open.Joined(nextCab);
        const bool spansOn = std::any_of(records.begin(), records.end(),
                                         [](const CabinetFileRecord& r) { return r.ContinuedToNext(); });
        if (!spansOn) break;
        last = next;
        cab = nextCab;
    }
    return true;
}

// The first count files of cab's list (after a join the list is the set's, and the
// joined cabinet's own files follow).
bool TakeFiles(mscabd_cabinet* cab, std::size_t count, std::vector<mscabd_file*>& files) {
    files.clear();
    for (mscabd_file* f = cab->files; f && files.size() < count; f = f->next)
        files.push_back(f);
    return files.size() == count;
}

// The data blocks of the folders of a cabinet of its own, checked as far as an entry
// needs them. The library checks every block it reads, and it reads ahead of the
// entry it decodes, so damage after an entry's data would fail that entry too: an
// entry whose data come only from blocks whose stored checksums hold is decoded by a
// second decompressor that does not check them again. Its own reads ahead never reach
// the first decompressor, which decodes the other entries and meets the damage.
class BlockChecks {
public:
    explicit BlockChecks(const CopyRun& run)
        : c_(run.c), name_(run.name), header_(run.header), records_(run.records),
          open_(run.c->unchecked),
          // A folder of a set runs on into its neighbours; a block with reserve bytes
          // is left to the library.
          enabled_(run.c->unchecked && !(header_.CabFlags & (kCabFlagPrevious | kCabFlagNext)) &&
                   header_.DataReserveSize == 0) {}

    // The entry at index as the unchecking decompressor lists the cabinet; null when
    // its list differs from the records.
    mscabd_file* UncheckedFile(std::size_t index) {
        if (!listed_) {
            listed_ = true;
            mscabd_cabinet* cab = open_.Open(name_);
            if (!cab || TakeFiles(cab, records_.size() + 1, files_) ||
                files_.size() != records_.size())
                files_.clear();
        }
        return index < files_.size() ? files_[index] : nullptr;
    }

    // Whether rec's bytes are decoded only from verified blocks: the blocks that hold
    // them and, in a compressed folder, every block before those.
    bool Verified(const CabinetFileRecord& rec) {
        if (!enabled_ || rec.FolderIndex >= header_.FolderCount) return false;
        if (rec.FileSize == 0) return true;
        Folder& f = Checked(rec.FolderIndex);
        const std::uint64_t start = rec.FolderOffset, end = start + rec.FileSize;
        while (f.unpacked < end && ReadBlock(f)) {
        }
        if (f.unpacked < end) return false;
        if (f.compressed) return f.unverified.empty() || f.unverified.front().first >= end;
        // The first block not verified that ends after start.
        const auto first =
            std::partition_point(f.unverified.begin(), f.unverified.end(),
                                 [start](const Range& r) { return r.second <= start; });
        return first == f.unverified.end() || first->first >= end;
    }

private:
    using Range = std::pair<std::uint64_t, std::uint64_t>; // unpacked bytes [first, second)
    struct Folder {
        bool compressed = true;
        std::uint16_t blocksLeft = 0;
        std::int64_t next = 0; // where the next block starts
        std::uint64_t unpacked = 0;
        std::vector<Range> unverified;
    };

    Folder& Checked(std::uint16_t index) {
        auto [it, added] = folders_.try_emplace(index);
        if (!added) return it->second;
        if (!file_) file_ = std::make_unique<CallbackFile>(c_, name_);
        CabinetFolder record;
        if (file_->IsOpen() &&
            ReadCabinetFolder(file_->ReadAt(), CabinetFolderOffset(header_, index), record)) {
            it->second.compressed = (record.CompressionType & 0x0F) != 0;
            it->second.blocksLeft = record.DataBlockCount;
            it->second.next = record.DataOffset;
        }
        return it->second;
    }

    bool ReadBlock(Folder& f) {
        CabinetDataBlock block;
        if (f.blocksLeft == 0 || !ReadCabinetDataBlock(file_->ReadAt(), f.next, 0, block) ||
            block.UnpackedBytes == 0)
            return false;
        --f.blocksLeft;
        f.next = block.NextOffset;
        if (!block.Verified)
            f.unverified.emplace_back(f.unpacked, f.unpacked + block.UnpackedBytes);
        f.unpacked += block.UnpackedBytes;
        return true;
    }

    FdiContextData* c_;
    const std::string& name_;
    const CabinetHeader& header_;
    const std::vector<CabinetFileRecord>& records_;
    OpenCabinets open_;
    bool enabled_;
    bool listed_ = false;
    std::vector<mscabd_file*> files_;
    std::unique_ptr<CallbackFile> file_;
    std::map<std::uint16_t, Folder> folders_;
};

// An entry to decode and the decompressor that decodes it.
struct Decoding {
    mscab_decompressor* by = nullptr;
    mscabd_file* file = nullptr;
};

// Copies the entry of rec; decoded gives the file to decode once the caller wants the
// entry (null: the error record is set). False ends the copy with the error record set.
bool CopyOne(CopyRun& run, const CabinetFileRecord& rec, const std::function<Decoding()>& decoded) {
    FdiContextData* c = run.c;
    std::string entryName = rec.EntryName;
    FdiNotification n;
    n.Name1 = entryName.data();
    n.Size = rec.FileSize;
    n.Date = rec.FileDate;
    n.Time = rec.FileTime;
    n.Attributes = rec.FileAttributes;
    n.Folder = rec.FolderIndex;
    const std::intptr_t handle = Notify(run, fdintCopyFile, n);
    if (handle == -1) return Fail(c, fdieUserAbort);
    if (handle == 0) return true;
    const Decoding decoding = decoded();
    if (!decoding.file) return false;
    c->outputHandle = handle;
    c->aborted = false;
    const auto folder = std::make_pair(decoding.by, decoding.file->folder);
    const int result = run.broken.count(folder)
                           ? MSPACK_ERR_DECRUNCH
                           : decoding.by->extract(decoding.by, decoding.file, kOutputName);
    if (c->aborted) return Fail(c, fdieUserAbort);
    const std::int32_t code = result == MSPACK_ERR_OK ? fdieNone : CodeOf(result);
    if (code != fdieNone && code != fdieCorruptCabinet) return Fail(c, code);
    // Data that cannot be decoded fail their entry: its close comes with the error
    // record set, and the copy goes on when the caller clears it.
    if (code != fdieNone) {
        run.broken.insert(folder);
        Fail(c, code);
    }
    n.Handle = handle;
    n.Size = 0;
    const std::intptr_t closed = Notify(run, fdintCloseFileInfo, n);
    if (closed == -1 || closed == 0) return Fail(c, fdieUserAbort);
    return c->error->Flag == 0;
}

// The cabinets before this one, back to where its first folder begins, joined in
// front of a second copy of this cabinet: the entries of that folder are decoded from
// the folder's start.
struct JoinedStart {
    bool tried = false;
    // The folder that runs into this cabinet; null when a cabinet before could not be
    // read or joined.
    mscabd_folder* folder = nullptr;
    // This cabinet's copy, the last of the join, and whether the cabinets after it
    // were joined too.
    mscabd_cabinet* last = nullptr;
    bool appended = false;
    mscabd_file file{};
};

void JoinPrevious(CopyRun& run, OpenCabinets& open, JoinedStart& joined) {
    joined.tried = true;
    std::deque<std::string> names{run.name};
    std::set<std::string> visited{run.name};
    CabinetHeader header = run.header;
    for (bool earlier = true; earlier;) {
        if (!(header.CabFlags & kCabFlagPrevious)) return;
        const std::string name = run.path + NeighbourFile(header.PreviousCabinet);
        std::vector<CabinetFileRecord> records;
        if (!visited.insert(name).second || LayoutError(run.c, name, header, records) != 0 ||
            header.FolderCount == 0)
            return;
        names.push_front(name);
        // The folder began earlier still when it is this cabinet's only one.
        earlier = header.FolderCount == 1 && FirstFolderContinued(records);
    }
    mscab_decompressor* d = run.c->decompressor;
    mscabd_cabinet* first = open.Open(names.front());
    if (!first) return;
    mscabd_cabinet* last = first;
    for (std::size_t i = 1; i < names.size(); ++i) {
        mscabd_cabinet* next = open.Open(names[i]);
        if (!next || d->append(d, last, next) != MSPACK_ERR_OK) return;
        open.Joined(next);
        last = next;
    }
    // The folder that continues is the last of the first cabinet's own.
    mscabd_folder* folder = first->folders;
    for (std::uint16_t i = 1; folder && i < header.FolderCount; ++i)
        folder = folder->next;
    joined.folder = folder;
    joined.last = last;
}

FdiContext Create(const CabFileCallbacks& callbacks, void* callbackContext, int /*cpuType*/,
                  CabError& error) {
    auto c = std::make_unique<FdiContextData>();
    c->bound.owner = c.get();
    c->bound.system = {SysOpen, SysClose, SysRead,  SysWrite, SysSeek, SysTell,
                       SysMessage, SysAlloc, SysFree, SysCopy, nullptr};
    c->callbacks = callbacks;
    c->callbackContext = callbackContext;
    c->error = &error;
    c->decompressor = Mspack()->createCabDecompressor(&c->bound.system);
    if (!c->decompressor) {
        error = {fdieAllocFail, 0, 1};
        return nullptr;
    }
    // Large reads of the cabinet: each goes through the caller's callbacks.
    c->decompressor->set_param(c->decompressor, MSCABD_PARAM_DECOMPBUF, kReadBuffer);
    c->unchecked = Mspack()->createCabDecompressor(&c->bound.system);
    if (c->unchecked) {
        c->unchecked->set_param(c->unchecked, MSCABD_PARAM_DECOMPBUF, kReadBuffer);
        c->unchecked->set_param(c->unchecked, MSCABD_PARAM_SALVAGE, 1);
    }
    return c.release();
}

bool IsCabinet(FdiContext c, std::intptr_t handle, CabinetInfo& info) {
    const CabReadAt readAt = [c, handle](std::int64_t offset, void* buffer,
                                         std::size_t count) -> std::size_t {
        int error = 0;
        if (c->callbacks.Seek(c->callbackContext, handle, offset, 0, error) != offset) return 0;
        const std::uint32_t got = c->callbacks.Read(c->callbackContext, handle, buffer,
                                                    static_cast<std::uint32_t>(count), error);
        return got > count ? 0 : got;
    };
    CabinetHeader h;
    if (!ReadCabinetHeader(readAt, 0, h) || h.VersionMajor != 1) return false;
    info.CabinetSize = h.CabinetSize;
    info.FolderCount = h.FolderCount;
    info.FileCount = h.FileCount;
    info.SetID = h.SetID;
    info.CabinetIndex = h.CabinetIndex;
    info.HasReserve = (h.CabFlags & kCabFlagReserve) != 0;
    info.HasPrevious = (h.CabFlags & kCabFlagPrevious) != 0;
    info.HasNext = (h.CabFlags & kCabFlagNext) != 0;
    return true;
}

bool Copy(FdiContext c, const char* cabinetName, const char* cabinetPath, int /*flags*/,
          FdiNotify notify, void* userData) {
    *c->error = {};
    CopyRun run{c, notify, userData, cabinetPath ? cabinetPath : "", {}, {}, {}, {}};
    run.name = run.path + cabinetName;
    if (!ReadLayout(c, run.name, run.header, run.records)) return false;
    OpenCabinets open(c->decompressor);
    mscabd_cabinet* cab = open.Open(run.name);
    if (!cab) return Fail(c, CodeOf(c->decompressor->last_error(c->decompressor)));
    std::vector<mscabd_file*> files;
    // The library must list exactly the records read.
    if (TakeFiles(cab, run.records.size() + 1, files) || files.size() != run.records.size())
        return Fail(c, fdieCorruptCabinet);
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i]->length != run.records[i].FileSize ||
            files[i]->offset != run.records[i].FolderOffset)
            return Fail(c, fdieCorruptCabinet);

    char pathBuffer[kLocalPathBufferSize] = {};
    std::strncpy(pathBuffer, run.path.c_str(), kLocalPathBufferSize - 1);
    std::string nextName = run.header.NextCabinet;
    FdiNotification info;
    info.Name1 = nextName.data();
    info.Name2 = run.header.NextDisk.c_str();
    info.Name3 = pathBuffer;
    info.SetID = run.header.SetID;
    info.CabinetIndex = run.header.CabinetIndex;
    if (Notify(run, fdintCabinetInfo, info) == -1) return Fail(c, fdieUserAbort);

    // Entries of a first folder that began in a cabinet before are decoded from the
    // cabinets joined in front; without them the caller hears of a partial file.
    const bool firstFolderContinued = FirstFolderContinued(run.records);
    bool appended = false;
    JoinedStart joined;
    BlockChecks checks(run);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const CabinetFileRecord& rec = run.records[i];
        if (!rec.ContinuedFromPrevious() && !(firstFolderContinued && rec.FolderIndex == 0)) {
            const auto own = [&]() -> Decoding {
                if (rec.ContinuedToNext() && !appended) {
                    if (!AppendNext(run, open, cab)) return {};
                    appended = true;
                    if (!TakeFiles(cab, run.records.size(), files)) {
                        Fail(c, fdieCorruptCabinet);
                        return {};
                    }
                }
                if (checks.Verified(rec))
                    if (mscabd_file* file = checks.UncheckedFile(i)) return {c->unchecked, file};
                return {c->decompressor, files[i]};
            };
            if (!CopyOne(run, rec, own)) return false;
            continue;
        }
        if (!joined.tried) JoinPrevious(run, open, joined);
        if (joined.folder) {
            const auto fromStart = [&]() -> Decoding {
                if (rec.ContinuedToNext() && !joined.appended) {
                    if (!AppendNext(run, open, joined.last)) return {};
                    joined.appended = true;
                }
                joined.file = {};
                joined.file.filename = const_cast<char*>(rec.EntryName.c_str());
                joined.file.length = rec.FileSize;
                joined.file.folder = joined.folder;
                joined.file.offset = rec.FolderOffset;
                return {c->decompressor, &joined.file};
            };
            if (!CopyOne(run, rec, fromStart)) return false;
            continue;
        }
        char diskBuffer[kPathBufferSize] = {};
        std::strncpy(diskBuffer, run.header.PreviousDisk.c_str(), kPathBufferSize - 1);
        std::string entryName = rec.EntryName;
        FdiNotification partial;
        partial.Name1 = entryName.data();
        partial.Name2 = run.header.PreviousCabinet.c_str();
        partial.Name3 = diskBuffer;
        partial.Folder = rec.FolderIndex;
        if (Notify(run, fdintPartialFile, partial) == -1) return Fail(c, fdieUserAbort);
    }
    return true;
}

bool Destroy(FdiContext c) {
    if (!c) return true;
    Mspack()->destroyCabDecompressor(c->decompressor);
    if (c->unchecked) Mspack()->destroyCabDecompressor(c->unchecked);
    delete c;
    return true;
}

} // namespace

void RegisterCabinetDecompressor() {
    RegisterLibrary(kCabinetLibrary,
                    {{"FDICreate", AsProc<FdiCreateFn>(Create)},
                     {"FDIIsCabinet", AsProc<FdiIsCabinetFn>(IsCabinet)},
                     {"FDICopy", AsProc<FdiCopyFn>(Copy)},
                     {"FDIDestroy", AsProc<FdiDestroyFn>(Destroy)}},
                    [] { return Mspack() != nullptr; });
}

} // namespace qm::platform::cabinet
