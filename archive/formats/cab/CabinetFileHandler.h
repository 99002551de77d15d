#pragma once
// The file interface the cabinet library's callbacks use, shared by the cabinet
// reader and writer, and its implementation on the engine's file streams.
#include "archive/core/Stream32.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace qm {

class TCabinetFileHandler {
public:
    virtual ~TCabinetFileHandler() = default;
    // A handle, or -1 with error -1.
    virtual std::intptr_t Open(const std::string& name, int openFlags, int shareMode,
                               int& error) = 0;
    // The count done; error is the system's error when it falls short.
    virtual std::uint32_t Read(std::intptr_t handle, void* buffer, std::uint32_t count,
                               int& error) = 0;
    virtual std::uint32_t Write(std::intptr_t handle, const void* buffer, std::uint32_t count,
                                int& error) = 0;
    virtual int Close(std::intptr_t handle, int& error) = 0;
    // The new position, or -1.
    virtual std::int64_t Seek(std::intptr_t handle, std::int64_t distance, int origin,
                              int& error) = 0;
    virtual int Delete(const std::string& name, int& error) = 0;
};

// Keeps every file it opened as a stream and gives the library the stream's system
// handle; streams still open go with the handler.
class TStreamCabinetFileHandler : public TCabinetFileHandler {
public:
    std::intptr_t Open(const std::string& name, int openFlags, int shareMode,
                       int& error) override;
    std::uint32_t Read(std::intptr_t handle, void* buffer, std::uint32_t count,
                       int& error) override;
    std::uint32_t Write(std::intptr_t handle, const void* buffer, std::uint32_t count,
                        int& error) override;
    int Close(std::intptr_t handle, int& error) override;
    std::int64_t Seek(std::intptr_t handle, std::int64_t distance, int origin,
                      int& error) override;
    int Delete(const std::string& name, int& error) override;

private:
    TFileStream32* Find(std::intptr_t handle);
    std::map<std::intptr_t, std::unique_ptr<TFileStream32>> streams_;
};

} // namespace qm
