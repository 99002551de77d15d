#pragma once
// What the run loop and the task runner need of the scheduler's main window. The
// window implements it with its controls; tests record the calls.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The arguments of one reverse-DNS look-up, which the DNS look-up window makes.
struct DNSLookRequest {
    int threadCount = 0;
    int ipsToDo = 0;
    std::string siteName;
    std::string siteType;
};

class TarnmodWindow {
public:
    virtual ~TarnmodWindow() = default;

    // DisplayMemo, the status lines of the current pass.
    virtual void ClearDisplayMemo() = 0;
    virtual void AppendDisplayMemo(std::string_view line) = 0;

    // The status bar: lblStatus, RzProgressBar1, RzComment and the Stop button.
    virtual void SetStatusPane(std::string_view text) = 0;
    // No parts, the colour of a button face.
    virtual void ResetProgressBar() = 0;
    // Black, the total given, 50 pixels wide.
    virtual void StartProgressBar(int totalParts) = 0;
    virtual void SetProgressPosition(int partsComplete) = 0;
    virtual void SetComment(std::string_view text) = 0;
    // PanelbtnStop 24 pixels wide beside Panel3, or 0 wide.
    virtual void ShowStopButton(bool shown) = 0;
    // btnStop up (not down), repainted.
    virtual void ReleaseStopButton() = 0;

    // SchedStarted is down.
    virtual bool SchedStarted() const = 0;
    virtual void SetTaskGridEnabled(bool enabled) = 0;
    // Reads the task table into the grid again; throws the table's failure.
    virtual void RefreshTaskGrid() = 0;
    // The key (Dummy) of the task selected in the grid.
    virtual std::optional<std::int64_t> SelectedTask() const = 0;

    // An information box with an OK button.
    virtual void ShowMessage(std::string_view text) = 0;
    // Lets waiting events run.
    virtual void ProcessEvents() = 0;
    // Shows the DNS look-up window modally for one look-up; returns when it has closed,
    // with the look-up's failure in words (empty when it ran).
    virtual std::string RunDNSLook(const DNSLookRequest& request) = 0;
};

} // namespace qm
