#pragma once
// What the DNS look-up window does with each progress text of Ostwind's look-up run.
// The window implements DNSLookView with its controls; tests record the calls.
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class DNSLookView {
public:
    virtual ~DNSLookView() = default;
    // Lets waiting events run (the operator's Stop among them).
    virtual void ProcessEvents() = 0;
    // btnStop is down.
    virtual bool StopDown() const = 0;
    // btnStop up and disabled for the rest of the call.
    virtual void ReleaseStop() = 0;
    // lblStatus, repainted.
    virtual void SetStatus(std::string_view text) = 0;
    // RzProgressBar1: parts complete of total parts.
    virtual void SetProgress(int partsComplete, int totalParts) = 0;
    virtual void SetComment(std::string_view text) = 0;
    virtual void SetThreadStatus(std::string_view text) = 0;
    // An information box with an OK button.
    virtual void ShowMessage(std::string_view text) = 0;
    // btnStart up and enabled.
    virtual void ReleaseStart() = 0;
};

// Handles one progress text; fields receives its fields. The reply is ReplyInterrupt
// for the first text after Stop was pressed, else 0. A field the text lacks reads as
// empty, and as 0 where a number is wanted.
int DNSLookCopyData(DNSLookView& view, std::string_view text, std::vector<std::string>& fields);

} // namespace qm
