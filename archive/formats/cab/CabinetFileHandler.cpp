/*
 * Carries out the cabinet library's file calls on TFileStream32 objects. Open stores each stream
 * under its system handle, and the other calls find it again by that number, so a handle works
 * only between its Open and its Close. Delete works on a path and does not touch the open streams.
 */
#include "archive/formats/cab/CabinetFileHandler.h"

#include "platform/InterruptCleanup.h"
#include "platform/cabinet/CabinetApi.h"

#include <unistd.h>

#include <cerrno>

namespace qm {

using namespace platform::cabinet;

// Tests the flags from create down to write-only, so the first match wins, and plain reading is
// what remains. The share mode argument is ignored; sharing comes from kOpenExclusive alone, and a
// created file gets no share bits.
std::intptr_t TStreamCabinetFileHandler::Open(const std::string& name, int openFlags,
                                              int /*shareMode*/, int& error) {
    std::uint32_t mode = fmOpenRead;
    if (openFlags & kOpenCreate)
        mode = fmCreate;
    else if (openFlags & kOpenReadWrite)
        mode = fmOpenReadWrite;
    else if (openFlags & kOpenWriteOnly)
        mode = fmOpenWrite;
    if (mode != fmCreate)
        mode |= (openFlags & kOpenExclusive) ? fmShareExclusive : fmShareDenyNone;
    int code = 0;
    auto stream = std::make_unique<TFileStream32>(name, code, mode);
    if (code != 0 || !stream->IsValid()) {
        error = -1;
        return -1;
    }
    const std::intptr_t handle = stream->Handle();
    // The map owns the stream from here; the library holds only the number.
    streams_[handle] = std::move(stream);
    error = 0;
    return handle;
}

// Gives null for a handle that was not opened here or is closed already; the callers turn that
// into a result of -1.
TFileStream32* TStreamCabinetFileHandler::Find(std::intptr_t handle) {
    const auto it = streams_.find(handle);
    return it == streams_.end() ? nullptr : it->second.get();
}

std::uint32_t TStreamCabinetFileHandler::Read(std::intptr_t handle, void* buffer,
                                              std::uint32_t count, int& error) {
    TFileStream32* s = Find(handle);
    const std::int32_t got = s ? s->Read(buffer, static_cast<std::int32_t>(count)) : -1;
    error = got == static_cast<std::int32_t>(count) ? 0 : errno;
    // The return type is unsigned, so -1 would come back as 4294967295 bytes; a failed read gives
    // 0 instead.
    return got < 0 ? 0 : static_cast<std::uint32_t>(got);
}

std::uint32_t TStreamCabinetFileHandler::Write(std::intptr_t handle, const void* buffer,
                                               std::uint32_t count, int& error) {
    TFileStream32* s = Find(handle);
    const std::int32_t put = s ? s->Write(buffer, static_cast<std::int32_t>(count)) : -1;
    error = put == static_cast<std::int32_t>(count) ? 0 : errno;
    return put < 0 ? 0 : static_cast<std::uint32_t>(put);
}

int TStreamCabinetFileHandler::Close(std::intptr_t handle, int& error) {
    // Erasing destroys the stream. A second Close of the same handle erases nothing and returns
    // -1.
    error = streams_.erase(handle) == 1 ? 0 : -1;
    return error;
}

std::int64_t TStreamCabinetFileHandler::Seek(std::intptr_t handle, std::int64_t distance,
                                             int origin, int& error) {
    TFileStream32* s = Find(handle);
    const std::int64_t pos = s ? s->Seek64(distance, origin) : -1;
    error = (origin != soFromBeginning || pos == distance) ? 0 : errno;
    return pos;
}

int TStreamCabinetFileHandler::Delete(const std::string& name, int& error) {
    // errno is saved before DropTempPath runs, as that call could change it.
    error = ::unlink(name.c_str()) == 0 ? 0 : errno;
    platform::DropTempPath(name);
    return error == 0 ? 0 : -1;
}

} // namespace qm
