/*
 * Makes VornDNS objects for bus clients and ends them again. Serve exports the factory and then
 * claims the name, after which each CreateVornDNS call adds an object under a new number and
 * watches its creator. A release, asked for by the client or caused by its leaving, comes back
 * through OnReleased and is queued to Destroy. Destroy drops the watch with the creator's last
 * object and, in a program started by the bus, quits with the last object of all.
 */
#include "revdns/server/DNSMain.h"

#include "revdns/protocol/BusNames.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>

#include <algorithm>
#include <stdexcept>

namespace qm {

TfrmDNSMain::TfrmDNSMain(TMDM& mdm, std::filesystem::path programFolder, bool startedByBus,
                         QDBusConnection bus)
    : mdm_(mdm), programFolder_(std::move(programFolder)), startedByBus_(startedByBus),
      bus_(std::move(bus)) {
    creators_.setConnection(bus_);
    creators_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&creators_, &QDBusServiceWatcher::serviceUnregistered, this,
            [this](const QString& creator) { CreatorLeft(creator); });
}

TfrmDNSMain::~TfrmDNSMain() {
    // The objects go first because their destructors still use the bus connection and the set of
    // running sites.
    objects_.clear();
    bus_.unregisterObject(QString::fromUtf8(kVornDNSFactoryPath));
}

void TfrmDNSMain::Serve() {
    if (!bus_.isConnected())
        throw std::runtime_error("No session bus: " + bus_.lastError().message().toStdString());
    // Exported before the name is taken, so a client that calls as soon as the name appears finds
    // the factory there.
    if (!bus_.registerObject(QString::fromUtf8(kVornDNSFactoryPath), this,
                             QDBusConnection::ExportScriptableSlots))
        throw std::runtime_error("Cannot export the VornDNS factory");
    // Without queueing, a name already owned is an immediate failure instead of a wait for the
    // other program to end.
    const auto reply = bus_.interface()->registerService(
        QString::fromUtf8(kOstwindService), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        throw std::runtime_error(std::string(kOstwindService) +
                                 " is served by another program already");
}

QDBusObjectPath TfrmDNSMain::CreateVornDNS() {
    const QString creator = message().service();
    // Numbers are not reused, even after a failed export, so an old path cannot come to mean a
    // newer object.
    const std::uint64_t id = ++lastId_;
    auto object = std::make_unique<TVornDNS>(mdm_, programFolder_, runningSites_, bus_, creator,
                                             QString::fromUtf8(kVornDNSObjectPathPrefix) +
                                                 QString::number(id));
    if (!object->Export()) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("Cannot export a VornDNS object"));
        return {};
    }
    // OnReleased is called from inside the object's own methods. Erasing it there would destroy it
    // while its code still runs, so Destroy waits for the event loop.
    object->OnReleased = [this, id] {
        QMetaObject::invokeMethod(
            this, [this, id] { Destroy(id); }, Qt::QueuedConnection);
    };
    const QDBusObjectPath path(object->Path());
    TVornDNS& made = *objects_.emplace(id, std::move(object)).first->second;
    // One watch serves all objects of a creator.
    if (!creators_.watchedServices().contains(creator)) {
        creators_.addWatchedService(creator);
        // A creator that left before the watch began is never reported by it.
        if (!bus_.interface()->isServiceRegistered(creator)) made.RequestRelease();
    }
    return path;
}

void TfrmDNSMain::CreatorLeft(const QString& creator) {
    creators_.removeWatchedService(creator);
    // RequestRelease does not change the map during this loop, since the erasing is queued.
    for (const auto& [id, object] : objects_)
        if (object->Creator() == creator) object->RequestRelease();
}

void TfrmDNSMain::Destroy(std::uint64_t id) {
    const auto found = objects_.find(id);
    if (found == objects_.end()) return;
    const QString creator = found->second->Creator();
    objects_.erase(found);
    // A creator with two objects keeps its watch until the second is destroyed; dropping it
    // earlier would leave that object behind when the client exits.
    if (std::none_of(objects_.begin(), objects_.end(),
                     [&](const auto& entry) { return entry.second->Creator() == creator; }))
        creators_.removeWatchedService(creator);
    if (startedByBus_ && objects_.empty()) Quit();
}

// Replies and texts already sent reach the bus before the program ends: the bus answers
// a connection's messages in order, so once it has answered this one it has the others.
void TfrmDNSMain::Quit() {
    bus_.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    QCoreApplication::quit();
}

} // namespace qm
