/*
 * Decides during construction whether this start may go on: it takes the lock file, claims the bus
 * name and, if that is already owned, asks the owner to show itself. The lock stays held after a
 * successful claim until Release or destruction, so a second start waits until this one is ready
 * to answer.
 */
#include "scheduler/ui/SingleInstance.h"

#include "revdns/protocol/BusNames.h"
#include "scheduler/ui/TfrmTarnmodule.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QStandardPaths>

namespace qm {

namespace {
QString LockFileName() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder + "/quillmark-tarnmod.lock";
}
} // namespace

CheckSingleInstance::CheckSingleInstance(QDBusConnection bus, std::chrono::milliseconds wait)
    : lock_(std::make_unique<QLockFile>(LockFileName())) {
    // Zero keeps a lock from counting as stale through age alone, so a slow start-up does not lose
    // it.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(static_cast<int>(wait.count()))) {
        verdict_ = StartVerdict::LockTimedOut;
        return;
    }
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    // The verdict keeps its initial NoBus.
    if (!names) return;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        names->registerService(QString::fromUtf8(kTarnmodService.data()),
                               QDBusConnectionInterface::DontQueueService,
                               QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        verdict_ = StartVerdict::First;
    else if (names->isServiceRegistered(QString::fromUtf8(kTarnmodService.data())))
        verdict_ = SendShowScheduler(bus) ? StartVerdict::OtherRunning : StartVerdict::NoBus;
}

void CheckSingleInstance::Release() {
    if (lock_) lock_->unlock();
}

bool SendShowScheduler(QDBusConnection bus) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromUtf8(kTarnmodService.data()), QString::fromUtf8(kMainWindowPath.data()),
        QString::fromUtf8(kWindowMessagesInterface.data()), "Message");
    call << static_cast<uint>(kWMShowScheduler);
    // Blocks for at most two seconds; a timeout or an error reply gives false, which the
    // constructor turns into NoBus.
    return bus.call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
}

} // namespace qm
