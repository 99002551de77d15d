#include "scheduler/DNSLookReceiver.h"

#include "common/Utilities.h"
#include "platform/Text.h"
#include "revdns/protocol/ProgressText.h"
#include "scheduler/SystemQueries.h"

#include <algorithm>

namespace qm {

int DNSLookCopyData(DNSLookView& view, std::string_view text, std::vector<std::string>& fields) {
    view.ProcessEvents();
    int reply = 0;
    if (view.StopDown()) {
        view.ReleaseStop();
        reply = ReplyInterrupt;
    }
    SplitList(text, fields);
    const std::size_t given = fields.size();
    fields.resize(std::max<std::size_t>(given, 5));
    const auto count = [&](std::size_t i) { return std::max(0, StrToIntSafe(fields[i])); };
    switch (StrToIntSafe(fields[0])) {
    case pcDnsDone:
        view.SetProgress(count(3), count(4));
        view.SetComment("Resolved:" + fields[3] + " of " + fields[4]);
        break;
    case pcReady:
        view.SetStatus("Ready");
        break;
    case pcMessage:
        view.ShowMessage(fields[2]);
        break;
    case pcDnsThreads:
        view.SetThreadStatus("Threads running : " + fields[2]);
        if (platform::Trim(fields[2]) == "0") {
            view.SetStatus("Ready");
            view.ReleaseStart();
        }
        break;
    case pcDnsNoop:
        view.ProcessEvents();
        break;
    default: // pcDnsStatus and any other code
        view.ProcessEvents();
        view.SetStatus(given > 2 ? fields[1] + " - " + fields[2] : fields[1]);
        break;
    }
    fields.resize(given);
    return reply;
}

} // namespace qm
