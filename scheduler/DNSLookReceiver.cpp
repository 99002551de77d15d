/*
 * Splits a progress text into fields, shows it in a view and returns ReplyInterrupt when Stop was
 * down, else 0. Processing events can bring in a further text before the current one is finished,
 * so CopyData numbers the texts and Show lets no older text overwrite a newer one's display.
 */
#include "scheduler/DNSLookReceiver.h"

#include "common/Utilities.h"
#include "platform/Text.h"
#include "revdns/protocol/ProgressText.h"
#include "scheduler/SystemQueries.h"

#include <algorithm>

namespace qm {

int DNSLookReceiver::CopyData(DNSLookView& view, std::string_view text) {
    const std::uint64_t number = ++arrived_;
    view.ProcessEvents();
    int reply = 0;
    if (view.StopDown()) {
        view.ReleaseStop();
        reply = ReplyInterrupt;
    }
    std::vector<std::string> fields;
    SplitList(text, fields);
    const std::size_t given = fields.size();
    // Unequal when a later text came in during ProcessEvents; fields_ then keeps that one.
    if (number == arrived_) fields_ = fields;
    // Padded so that Show can read fields[0] to fields[4] unchecked; given keeps the real count.
    fields.resize(std::max<std::size_t>(given, 5));
    Show(view, number, fields, given);
    return reply;
}

void DNSLookReceiver::Show(DNSLookView& view, std::uint64_t number,
                           const std::vector<std::string>& fields, std::size_t given) {
    // True when no later text has set the control yet; it is then this text's.
    const auto latest = [number](std::uint64_t& shown) {
        // If text 2 set the status while text 1 was processing events, shown is 2 and text 1 is
        // refused.
        if (number < shown) return false;
        shown = number;
        return true;
    };
    const auto count = [&](std::size_t i) { return std::max(0, StrToIntSafe(fields[i])); };
    switch (StrToIntSafe(fields[0])) {
    case pcDnsDone:
        if (!latest(progressShown_)) break;
        view.SetProgress(count(3), count(4));
        view.SetComment("Resolved:" + fields[3] + " of " + fields[4]);
        break;
    case pcReady:
        if (latest(statusShown_)) view.SetStatus("Ready");
        break;
    case pcMessage:
        view.ShowMessage(fields[2]);
        break;
    case pcDnsThreads:
        if (latest(threadsShown_)) view.SetThreadStatus("Threads running : " + fields[2]);
        if (platform::Trim(fields[2]) == "0") {
            if (latest(statusShown_)) view.SetStatus("Ready");
            view.ReleaseStart();
        }
        break;
    case pcDnsNoop:
        view.ProcessEvents();
        break;
    default: // pcDnsStatus and any other code
        view.ProcessEvents();
        if (latest(statusShown_))
            view.SetStatus(given > 2 ? fields[1] + " - " + fields[2] : fields[1]);
        break;
    }
}

} // namespace qm
