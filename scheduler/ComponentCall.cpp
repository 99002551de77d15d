/*
 * Starts a component through the bus and runs a call on it without a fixed time limit.
 * ActivateComponent blocks up to its limit for each of two bus calls and returns the owner's
 * unique name. Run waits in an event loop of its own, and each Touch during the wait puts off the
 * idle limit.
 */
#include "scheduler/ComponentCall.h"

#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace qm {

namespace {
QDBusMessage BusDaemonCall(const char* method) {
    return QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
}

} // namespace

// An error may come without a message, and its name is used then.
std::string ErrorText(const QDBusMessage& reply) {
    return (reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage())
        .toStdString();
}

namespace {
QDBusMessage Checked(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage) throw ComponentError(ErrorText(reply));
    return reply;
}
} // namespace

QString ActivateComponent(QDBusConnection bus, const QString& name,
                          std::chrono::milliseconds limit) {
    if (!bus.isConnected()) throw ComponentError("Not connected to the session bus");
    const int ms = static_cast<int>(limit.count());
    auto start = BusDaemonCall("StartServiceByName");
    // The flags argument is an unsigned number in the bus protocol, hence 0u.
    start << name << 0u;
    Checked(bus.call(start, QDBus::Block, ms));
    auto owner = BusDaemonCall("GetNameOwner");
    owner << name;
    const auto reply = Checked(bus.call(owner, QDBus::Block, ms));
    return reply.arguments().value(0).toString();
}

ComponentCall::ComponentCall(QDBusConnection bus, std::chrono::milliseconds idleLimit)
    : bus_(std::move(bus)), idleLimit_(idleLimit) {}

void ComponentCall::Touch() {
    lastActivity_ = std::chrono::steady_clock::now();
}

QDBusMessage ComponentCall::Run(QDBusMessage call) {
    call.setAutoStartService(false);
    QEventLoop loop;
    // The longest possible timeout leaves it to the idle check to end the wait.
    QDBusPendingCallWatcher watcher(bus_.asyncCall(call, std::numeric_limits<int>::max()));
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    bool idle = false;
    QTimer check;
    Touch();
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        // Activity since the last check is enough to go on, however long the call has run in
        // total.
        if (std::chrono::steady_clock::now() - lastActivity_ < idleLimit_) return;
        idle = true;
        loop.quit();
    });
    // A limit of 500 ms is checked every 51 ms, one of 30 s every 1000 ms. The added millisecond
    // keeps the interval above zero for tiny limits.
    const auto interval = std::min(idleLimit_ / 10 + std::chrono::milliseconds(1),
                                   std::chrono::milliseconds(1000));
    check.start(static_cast<int>(interval.count()));
    // A call that has already finished needs no loop.
    if (!watcher.isFinished()) loop.exec();
    // An answer that arrived together with the idle limit still counts, since isFinished is asked
    // first.
    if (!watcher.isFinished() && idle)
        throw ComponentError("No answer and no progress for " +
                             std::to_string(idleLimit_.count() / 1000) + " s");
    // The program's end leaves every event loop, this one too.
    if (!watcher.isFinished()) throw CallAbandoned();
    return Checked(watcher.reply());
}

} // namespace qm
