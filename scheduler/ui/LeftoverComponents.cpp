/*
 * Finds component processes by asking the bus who owns their names, then signals those owners that
 * run as this user. Without a bus, or while the main program's name is owned, it does nothing and
 * returns 0.
 */
#include "scheduler/ui/LeftoverComponents.h"

#include "revdns/protocol/BusNames.h"

#include <QDBusConnectionInterface>

#include <signal.h>
#include <unistd.h>

namespace qm {

int EndLeftoverComponents(QDBusConnection bus) {
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names || names->isServiceRegistered(QString::fromUtf8(kVornMainService.data())))
        return 0;
    int ended = 0;
    for (std::string_view name : {kBrkdownServerService, kVornViewService, kOstwindService}) {
        const QString service = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        if (!names->isServiceRegistered(service)) continue;
        const QDBusReply<uint> pid = names->servicePid(service);
        const QDBusReply<uint> uid = names->serviceUid(service);
        // An owner can leave between the questions, which makes a reply invalid.
        if (!pid.isValid() || !uid.isValid() || uid.value() != ::getuid()) continue;
        const auto process = static_cast<pid_t>(pid.value());
        // This process may own a name itself, and kill treats 0 as the whole process group.
        if (process <= 1 || process == ::getpid()) continue;
        if (::kill(process, SIGTERM) == 0) ++ended;
    }
    return ended;
}

} // namespace qm
