#pragma once
// The start-up guard: one scheduler per user. A lock file in the user's runtime folder
// serialises start-ups; the bus name org.quillmark.Tarnmod, claimed without queueing,
// marks the running scheduler, which a second start asks to come forward.
#include <QDBusConnection>
#include <QLockFile>

#include <chrono>
#include <memory>

namespace qm {

inline constexpr std::chrono::milliseconds kStartLockWait{10000};

enum class StartVerdict {
    First,        // the name is ours; go on starting
    OtherRunning, // the running scheduler was asked to show itself
    LockTimedOut, // another start-up held the lock too long
    NoBus,        // the name could not be claimed for another reason
};

class CheckSingleInstance {
public:
    explicit CheckSingleInstance(QDBusConnection bus,
                                 std::chrono::milliseconds wait = kStartLockWait);
    StartVerdict Verdict() const { return verdict_; }
    // Lets the next start-up go on; called once the main window exists.
    void Release();

private:
    std::unique_ptr<QLockFile> lock_;
    StartVerdict verdict_ = StartVerdict::NoBus;
};

// WM_SHOWSCHEDULER to the scheduler that owns the name; false when none answered.
bool SendShowScheduler(QDBusConnection bus);

} // namespace qm
