#pragma once
// Extracts and tests cabinets through the cabinet library's decompressor: the library
// reads the cabinet through this component's file handler and hands every decoded
// block to the component's output routine; its notifications become the engine's
// events. Sets of cabinets are followed through their next-cabinet names.
#include "archive/core/UnBase.h"
#include "archive/formats/cab/CabinetLibrary.h"

#include <string>

namespace qm {

inline constexpr int msgBrokenVolumeChain = 25135;
inline constexpr int msgCabinetLibraryNotFound = 25261;
inline constexpr int msgNeedsFirstCabinet = 25901;

// A library error other than a corrupt cabinet or a user abort.
class ECabinetError : public EngineError {
public:
    ECabinetError(int errorCode, int errorType);
    int ErrorCode() const { return errorCode_; }
    int ErrorType() const { return errorType_; }

private:
    int errorCode_, errorType_;
};

class TUnCab : public TUnBase, public TCabinetCaller {
public:
    TUnCab();
    ~TUnCab() override;

    TCabinetFileHandler& FileHandler() override { return files_; }
    std::uint32_t CabWrite(std::intptr_t handle, const void* buffer, std::uint32_t count,
                           int& error) override;

protected:
    void ExtractIt(std::unique_ptr<TFileStream32>& archive) override;

    // Notification answers.
    virtual void CabinetInfo(const std::string& nextCabinet, const std::string& nextDisk,
                             const std::string& cabinetPath, int setId, int cabinetIndex);
    // The action for the entry: 1 skip, 2 extract (the output is then open).
    virtual int CopyFile(const std::string& name, std::int64_t size, std::uint16_t date,
                         std::uint16_t time, std::uint16_t attributes);
    virtual void CloseFileInfo(std::uint16_t date, std::uint16_t time, std::uint16_t attributes);
    // False to abort; name and path may be replaced by the file the user chose.
    virtual bool NextCabinet(std::string& name, std::string& path);

private:
    static std::intptr_t ExtractNotify(platform::cabinet::FdiNotificationType type,
                                       platform::cabinet::FdiNotification& n);
    // The name of the file a notification is about, in the engine's form.
    std::string EntryName(const platform::cabinet::FdiNotification& n) const;
    static std::intptr_t CountNotify(platform::cabinet::FdiNotificationType type,
                                     platform::cabinet::FdiNotification& n);
    bool IsCabinet(const std::string& name);
    void CountPass(const std::string& name);
    void EnsureContext();
    void CheckLibraryError();
    bool CopyCabinet(const std::string& name, platform::cabinet::FdiNotify notify);
    // Reports an entry whose folder begins in a cabinet before that is not there.
    void PartialFile(const std::string& name, const std::string& previousCabinet);
    // Ends an entry whose output is still open after the library gave up on it.
    void AbandonOutput();

    TFdiLibrary library_;
    TStreamCabinetFileHandler files_;
    platform::cabinet::FdiContext context_ = nullptr;
    platform::cabinet::CabError error_;
    std::string nextName_, nextDisk_, nextPath_;
    int nextSetId_ = 0, nextIndex_ = 0;
    bool takeCabinetInfo_ = false;
    bool previousRead_ = false;
    bool abort_ = false;
    std::int64_t fileSize_ = 0, remaining_ = 0;
    platform::FileHandle output_ = platform::kInvalidHandle;
    int action_ = 1;
    bool outputOpen_ = false;
};

} // namespace qm
