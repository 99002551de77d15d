#pragma once
// Extracts and tests ACE archives through the ACE library: the reader walks the
// headers itself to select entries and count totals, then drives the library and
// answers its callbacks. Entries the library would write that are not selected get
// an empty placeholder so that the library asks before writing and is told no; a
// file at a target the user renamed away from waits in a private folder meanwhile.
#include "archive/core/UnBase.h"
#include "platform/acelib/AceApi.h"

#include <string>
#include <vector>

namespace qm {

inline constexpr int msgAceLibraryNotFound = 25262;

struct TAceLibrary {
    bool Loaded = false;
    platform::acelib::AceInitDllFn InitDll = nullptr;
    platform::acelib::AceTestFn Test = nullptr;
    platform::acelib::AceExtractFn Extract = nullptr;
};
TAceLibrary BindAceLibrary();

class TUnACE : public TUnBase {
public:
    ~TUnACE() override;

protected:
    void ExtractIt(std::unique_ptr<TFileStream32>& archive) override;

private:
    static int InfoCallback(platform::acelib::AceCallbackData& d);
    static int ErrorCallback(platform::acelib::AceCallbackData& d);
    static int StateCallback(platform::acelib::AceCallbackData& d);
    static int RequestCallback(platform::acelib::AceCallbackData& d);
    int State(platform::acelib::AceCallbackData& d);
    int Request(platform::acelib::AceCallbackData& d);
    int EntryBegins(platform::acelib::AceCallbackData& d);
    void EntryEnds(platform::acelib::AceCallbackData& d);
    int AskPassword(platform::acelib::AceCallbackData& d);
    int AskNextVolumeFor(platform::acelib::AceCallbackData& d);

    // The header walk: totals and the selected files' names; with createFolders the
    // empty stored folders of an extraction are made.
    void ScanHeaders(bool createFolders = true);
    // Without the library every selected file fails by name.
    void FailWithoutLibrary();
    int AceInitLibrary();
    void RunTest(const std::string& archive);
    void RunExtract(const std::string& archive);
    void ReportEnd(bool ok, std::uint32_t attributes);
    // An entry the library began and left without its result fails; a file moved
    // aside for it goes back to its place.
    void EndUnfinishedEntry();
    // Removes the placeholder file made for an entry passed over; false when none was made.
    bool DropPlaceholder();
    // Puts the user's file moved aside for the entry back at its name.
    void PutBackAside();
    // Moves a file at the library's target into the private folder.
    bool MoveAside(const std::string& target);

    TAceLibrary library_;
    std::string volumeName_;
    int entryCount_ = 0;
    std::vector<std::string> selectedNames_;
    // The current entry.
    bool placeholder_ = false, movedAside_ = false, existed_ = false, selected_ = false;
    // A selected entry has begun and has no verdict yet.
    bool unfinished_ = false;
    std::string target_, asideName_;
    std::uint32_t attributes_ = 0;
    std::string privateDir_;
    std::string comment_;
};

} // namespace qm
