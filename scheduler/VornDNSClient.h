#pragma once
// The DNS look-up window's client of Ostwind's class VornDNS (org.quillmark.Ostwind):
// CoVornDNS.Create activates the name and asks its factory for an object; ReverseDNS
// runs one look-up, the progress texts going to the window's sink; Release gives the
// object back.
#include "platform/UserMessages.h"
#include "scheduler/ComponentCall.h"
#include "scheduler/TarnmodWindow.h"

#include <QDBusConnection>

#include <filesystem>
#include <optional>

namespace qm {

// Ostwind in the scheduler's program folder, started with "/regserver" to register.
inline constexpr std::string_view kOstwindProgram = "ostwind";

class CoVornDNS {
public:
    // Throws ComponentError when the class cannot be created.
    static CoVornDNS Create(QDBusConnection bus,
                            std::chrono::milliseconds limit = kComponentCreateLimit);
    CoVornDNS(CoVornDNS&&) = default;
    // Releases the object when that has not been done.
    ~CoVornDNS();

    // Returns when the look-up run has ended; throws ComponentError. The call counts
    // as failed after idleLimit without reply or progress text (see Touch).
    void ReverseDNS(std::uint32_t commentHandle, const std::string& sitename,
                    const std::string& siteType, int threadCount, int ipsToDo,
                    std::chrono::milliseconds idleLimit = kComponentIdleLimit);
    // A progress text of the running call arrived.
    void Touch();
    void Release();

private:
    CoVornDNS(QDBusConnection bus, QString owner, QString path);
    QDBusConnection bus_;
    QString owner_, path_;
    std::unique_ptr<ComponentCall> running_;
    bool released_ = false;
};

// Steps 2 to 5 of the DNS look-up window's start: CoVornDNS.Create, when that fails
// "ostwind" "/regserver" from the program folder through RunProgram and one more
// creation, then ReverseDNS and Release. A failure is written to the run log as
// "Error: " + its text on one line, and returned; empty when the look-up ran (or the
// scheduler's end broke it off). onCreated lets the window reach the object (to pass
// on progress) while the call runs.
std::string RunReverseDNS(QDBusConnection bus, const std::filesystem::path& programFolder,
                   std::uint32_t commentHandle, const DNSLookRequest& request,
                   platform::UserMessages& messages,
                   const std::function<void(CoVornDNS*)>& onCreated = {},
                   std::chrono::milliseconds idleLimit = kComponentIdleLimit);

} // namespace qm
