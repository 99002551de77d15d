// Tarnmod: the task scheduler. It runs the tasks of Schedule.DB in the background and
// shows its window from the notification area.
#include "platform/ProgramFolder.h"
#include "platform/ui/MessageBoxes.h"
#include "scheduler/BusComponents.h"
#include "scheduler/ui/LeftoverComponents.h"
#include "scheduler/ui/SingleInstance.h"
#include "scheduler/ui/TfrmTarnmodule.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillmark Scheduler");
    QApplication::setQuitOnLastWindowClosed(false);
    QDBusConnection bus = QDBusConnection::sessionBus();

    qm::CheckSingleInstance guard(bus);
    switch (guard.Verdict()) {
    case qm::StartVerdict::First:
        break;
    case qm::StartVerdict::OtherRunning:
    case qm::StartVerdict::LockTimedOut:
        return 0;
    case qm::StartVerdict::NoBus:
        std::fprintf(stderr, "tarnmod: cannot claim the session bus name\n");
        return 1;
    }

    std::unique_ptr<qm::TDMSched> dm;
    try {
        dm = std::make_unique<qm::TDMSched>(qm::platform::ProgramFolder());
        dm->OpenTables();
    } catch (const std::exception& error) {
        qm::platform::MessageBoxes().ShowError(error.what());
        return 1;
    }
    qm::EndLeftoverComponents(bus);
    qm::BusComponents components(bus);
    qm::TfrmTarnmodule window(*dm, components, bus, qm::RealTarnmodEnvironment());
    guard.Release();
    return QApplication::exec();
}
