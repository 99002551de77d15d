#pragma once
// Calls to the product's components on the session bus. Creating a component
// activates its well-known name; calls then go to the name's owner at the time, so a
// component that leaves the bus during a call ends the call. Long calls have no reply
// timeout: the event loop runs while they are waited for (progress calls are served),
// and the wait ends at the reply, when the callee leaves the bus, or after the idle
// limit has passed with neither reply nor progress text.
#include "scheduler/OutsideComponents.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <chrono>
#include <string>

namespace qm {

// How long activating a component may take.
inline constexpr std::chrono::milliseconds kComponentCreateLimit{10000};
// How long a call may go without reply or progress text before it counts as failed.
inline constexpr std::chrono::milliseconds kComponentIdleLimit{30 * 60 * 1000};

// Activates the name and returns its owner's unique name; throws ComponentError with
// the bus's text when the name cannot be activated within the limit.
QString ActivateComponent(QDBusConnection bus, const QString& name,
                          std::chrono::milliseconds limit = kComponentCreateLimit);

// The text of an error reply: its message, else its name.
std::string ErrorText(const QDBusMessage& reply);

// One long call, waited for as above.
class ComponentCall {
public:
    ComponentCall(QDBusConnection bus, std::chrono::milliseconds idleLimit);
    // Sends the call and returns its reply; throws ComponentError for an error reply
    // (a callee that left the bus gives one) and when the idle limit passes, and
    // CallAbandoned when the program's end broke off the wait.
    QDBusMessage Run(QDBusMessage call);
    // A progress text arrived: the idle limit starts again.
    void Touch();

private:
    QDBusConnection bus_;
    std::chrono::milliseconds idleLimit_;
    std::chrono::steady_clock::time_point lastActivity_;
};

} // namespace qm
