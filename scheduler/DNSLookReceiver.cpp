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
    if (number == arrived_) fields_ = fields;
    fields.resize(std::max<std::size_t>(given, 5));
    Show(view, number, fields, given);
    return reply;
}

void DNSLookReceiver::Show(DNSLookView& view, std::uint64_t number,
                           const std::vector<std::string>& fields, std::size_t given) {
    const auto count = [&](std::size_t i) { return std::max(0, StrToIntSafe(fields[i])); };
    const int code = StrToIntSafe(fields[0]);
    if (code == pcMessage) {
        view.ShowMessage(fields[2]);
        return;
    }
    // A no-op and the codes that show a status let waiting events run first.
    if (code != pcDnsDone && code != pcReady && code != pcDnsThreads) view.ProcessEvents();
    if (number < shown_) return; // a later text has been shown meanwhile
    shown_ = number;
    switch (code) {
    case pcDnsDone:
        view.SetProgress(count(3), count(4));
        view.SetComment("Resolved:" + fields[3] + " of " + fields[4]);
        break;
    case pcReady:
        view.SetStatus("Ready");
        break;
    case pcDnsThreads:
        view.SetThreadStatus("Threads running : " + fields[2]);
        if (platform::Trim(fields[2]) == "0") {
            view.SetStatus("Ready");
            view.ReleaseStart();
        }
        break;
    case pcDnsNoop:
        break;
    default: // pcDnsStatus and any other code
        view.SetStatus(given > 2 ? fields[1] + " - " + fields[2] : fields[1]);
        break;
    }
}

} // namespace qm
