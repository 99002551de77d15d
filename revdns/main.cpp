// Ostwind: the reverse-DNS automation server. It has no window and needs no display.
#include "platform/FileUtil.h"
#include "platform/ProgramFolder.h"
#include "revdns/lookup/CountryTable.h"
#include "revdns/server/DNSMain.h"
#include "revdns/server/Registration.h"
#include "revdns/server/StartMode.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

namespace {

// Writes or removes the registration; false (with a message) when that failed.
bool UpdateRegistration(bool registering) {
    try {
        const bool changed =
            registering ? qm::RegisterServer(qm::platform::ProgramFile()) : qm::UnregisterServer();
        if (changed) qm::ReloadBusConfig(QDBusConnection::sessionBus());
        return true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ostwind: %s\n", error.what());
        return false;
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const qm::StartMode mode = qm::StartModeOf(arguments);

    // Every start registers again; a failure matters only to REGSERVER and UNREGSERVER.
    const bool registered = UpdateRegistration(mode != qm::StartMode::UnregServer);
    if (mode == qm::StartMode::RegServer || mode == qm::StartMode::UnregServer)
        return registered ? 0 : 1;

    qm::TMDM mdm;
    qm::TfrmDNSMain main(mdm, qm::platform::ProgramFolder(), mode == qm::StartMode::Automation);
    try {
        main.Serve();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ostwind: %s\n", error.what());
        return 1;
    }
    return app.exec();
}
