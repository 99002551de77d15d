#pragma once
// Creates cabinets through the cabinet library's compressor: every selected file is
// added with the compression type the properties choose. The cabinet is built beside
// the target and takes its place only when the whole run succeeded.
#include "archive/core/CompBase.h"
#include "archive/formats/cab/CabinetLibrary.h"
#include "platform/cabinet/CabinetCompressorApi.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace qm {


enum TCompressionType { ctStore, ctMsZip, ctLzx };

using TGetNextCabinetEvent =
    std::function<void(TZipCommon& sender, platform::cabinet::CabParameters& parameters,
                       std::string& newCabFileName, int previousCabEstimatedSize,
                       bool& abortCreation)>;

struct TFciLibrary {
    bool Loaded = false;
    platform::cabinet::FciCreateFn Create = nullptr;
    platform::cabinet::FciAddFileFn AddFile = nullptr;
    platform::cabinet::FciFlushCabinetFn FlushCabinet = nullptr;
    platform::cabinet::FciDestroyFn Destroy = nullptr;
};
TFciLibrary BindFciLibrary();

// The base cabinet writers share; it adds nothing to the writer base.
class TCabInterface : public TCompBase {};

class TMakeCab : public TCabInterface, public TCabinetCaller {
public:
    TMakeCab();
    ~TMakeCab() override;

    bool FailOnIncompressible = true;
    int LzxLevel() const { return lzxLevel_; }
    void SetLzxLevel(int value);
    // The method number Quantum entries are reported with; the type word names
    // Quantum whatever this says.
    TCompressionType QuantumType = ctMsZip;
    int QuantumLevel() const { return quantumLevel_; }
    void SetQuantumLevel(int value);
    int QuantumMemory() const { return quantumMemory_; }
    void SetQuantumMemory(int value);
    TGetNextCabinetEvent OnGetNextCabinet;

    // LZX takes its window bits (15-21) as the level, Quantum its search level (1-7).
    bool MethodHasLevels() const override;
    bool SetMethodLevel(int level) override;

    // The compression type word the library gets for the current settings.
    int CompressionTypeWord() const;

    TCabinetFileHandler& FileHandler() override { return files_; }
    std::uint32_t CabRead(std::intptr_t handle, void* buffer, std::uint32_t count,
                          int& error) override;
    std::uint32_t CabWrite(std::intptr_t handle, const void* buffer, std::uint32_t count,
                           int& error) override;
    std::int64_t CabSeek(std::intptr_t handle, std::int64_t distance, int origin,
                         int& error) override;

protected:
    void DoCompress(TCompHeaderObj& headerList) override;
    void CompressFile(TStream32& target, int index, bool& done,
                      TCompHeaderObj& headerList) override;
    virtual bool GetNextCabinet(platform::cabinet::CabParameters& parameters, int previousSize);
    virtual bool GetTempName(char* name, int size);
    virtual std::intptr_t GetOpenInfo(const std::string& name, std::uint16_t& date,
                                      std::uint16_t& time, std::uint16_t& attributes, int& error);

    int GetHeadSize() const override { return kHeaderSize; }
    const void* GetHeadPtr() const override { return header_.data(); }
    int GetLocalHeadSize() const override { return kHeaderSize; }
    std::string OwnDefaultExt() const override { return ".cab"; }
    void SetArcType(TArcType value) override;

private:
    static constexpr int kHeaderSize = 36;
    bool CreateContext(const std::string& cabinet);
    void DestroyContext();
    // Adds source under OutputName with the compression type word; report: OnRead
    // tells of it.
    bool AddFile(const std::string& source, bool report, int typeWord);
    // An existing cabinet's entries, extracted into a folder of their own, become old
    // items of the list; added to the new cabinet in their place unless replaced.
    bool ReadOldEntries(TCompHeaderObj& headerList);
    // Adds the old items still waiting that stand before index before.
    bool AddOldEntries(int before, TCompHeaderObj& headerList);
    bool AddOldEntry(int index, TCompHeaderItem& item);
    void DropOldEntries();
    bool FlushCabinet();
    // Reports the library's failure once; false.
    bool LibraryFailed(const std::string& name);
    // Whether source may go into the cabinet under stored: its name and the cabinet's
    // limits; reports by name what does not fit.
    bool Fits(const std::string& source, const std::string& stored, int typeWord);

    TFciLibrary library_;
    TStreamCabinetFileHandler files_;
    platform::cabinet::FciContext context_ = nullptr;
    platform::cabinet::CabError error_;
    std::array<std::uint8_t, kHeaderSize> header_{};
    int lzxLevel_ = 21, quantumLevel_ = 7, quantumMemory_ = 21;
    std::int64_t remaining_ = 0;
    // The cabinet cannot be completed.
    bool failed_ = false;
    // The current source could not be read whole; the cabinet goes on without it.
    bool entryFailed_ = false;
    std::intptr_t source_ = -1;
    // What the cabinet holds so far: its entries, and the type word and bytes of the
    // folder being filled.
    int entries_ = 0;
    int folderType_ = -1;
    std::int64_t folderBytes_ = 0;
    std::string oldFolder_;
    int firstNew_ = 0, addedOld_ = 0;
    // The compression type word of each old entry's folder, by item index.
    std::vector<int> oldTypes_;
};

} // namespace qm
