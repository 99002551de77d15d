#pragma once
// Extracts and tests RAR archives through the RAR library: the reader walks the
// headers itself to select entries and count totals, then lets the library decode
// them and answers its callback (volumes, data, password). Extracted files are
// written beside their target and take its name only after their CRC matched.
#include "archive/core/UnBase.h"
#include "platform/rarlib/RarApi.h"

#include <string>

namespace qm {

inline constexpr int msgRarLibraryNotFound = 25260;

// The reader's binding of the library's entry points.
struct TRarLibrary {
    bool Loaded = false;
    platform::rarlib::RarOpenArchiveFn OpenArchive = nullptr;
    platform::rarlib::RarCloseArchiveFn CloseArchive = nullptr;
    platform::rarlib::RarReadHeaderFn ReadHeader = nullptr;
    platform::rarlib::RarProcessFileFn ProcessFile = nullptr;
    platform::rarlib::RarSetCallbackFn SetCallback = nullptr;
};
TRarLibrary BindRarLibrary();

class TUnRar : public TUnBase {
public:
    // The engine message of a library result; 0 for none.
    static int ErrorMessage(int code);

protected:
    void ExtractIt(std::unique_ptr<TFileStream32>& archive) override;

private:
    static int Callback(unsigned message, void* userData, std::intptr_t p1, std::intptr_t p2);
    // Walks the headers of volume, adding its selected entries to the totals.
    void ScanHeaders(const std::string& volume);
    void ProcessArchive(const std::string& volume, bool test);
    // The library's next header, an entry whose name it cannot hand over reported and
    // passed over.
    int ReadNamedHeader(platform::rarlib::RarHandle handle);
    bool ReadFirstHeader(platform::rarlib::RarHandle handle);
    bool ReadNextHeader(platform::rarlib::RarHandle handle);
    // The library's result for the current entry.
    int ProcessEntry(platform::rarlib::RarHandle handle, int operation);
    // Removes the file an entry was being written to, when the entry did not pass.
    void DiscardPending();
    // Whether a result of the library fails the entry alone: the library moves on to the
    // next one (an encrypted entry, a wrong password, data that do not decode).
    static bool FailsAlone(int result);
    bool ReportEnd();
    int OnData(const void* block, std::int64_t size);
    int OnChangeVolume(char* buffer);
    int OnPassword(char* buffer, std::int64_t size);

    TRarLibrary library_;
    platform::rarlib::RarHeaderData header_{};
    std::string volumeName_;
    int walkCount_ = 0;
    int operation_ = 0;
    bool selected_ = false;
    std::int64_t remaining_ = 0;
    double selectedBytes_ = 0;
    // The file the current entry is extracted into before it takes its name.
    std::string pending_;
};

} // namespace qm
