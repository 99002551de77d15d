#pragma once
// What the DNS look-up window does with each progress text of Ostwind's look-up run.
// The window implements DNSLookView with its controls; tests record the calls.
#include <cstdint>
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

// The receiver of one look-up's progress texts. Waiting events run inside a text's
// handling, so a later text can be handled within an earlier one; the earlier one then
// leaves the controls that the later one set, which always show the latest text.
class DNSLookReceiver {
public:
    // Handles one progress text. The reply is ReplyInterrupt for the first text after
    // Stop was pressed, else 0. A field the text lacks reads as empty, and as 0 where a
    // number is wanted.
    int CopyData(DNSLookView& view, std::string_view text);
    // The fields of the last text that arrived.
    const std::vector<std::string>& Fields() const { return fields_; }

private:
    void Show(DNSLookView& view, std::uint64_t number, const std::vector<std::string>& fields,
              std::size_t given);

    std::vector<std::string> fields_;
    std::uint64_t arrived_ = 0;
    // The number of the text each group of controls shows.
    std::uint64_t statusShown_ = 0;
    std::uint64_t progressShown_ = 0;
    std::uint64_t threadsShown_ = 0;
};

} // namespace qm
