// Tarnmod: the task scheduler. It runs the tasks of Schedule.DB in the background and
// shows its window from the notification area.
#include "platform/FileLock.h"
#include "platform/ProgramFolder.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/StopSignals.h"
#include "scheduler/BusComponents.h"
#include "scheduler/ProductFiles.h"
#include "scheduler/RunMarks.h"
#include "scheduler/ui/LeftoverComponents.h"
#include "scheduler/ui/SingleInstance.h"
#include "scheduler/ui/TfrmTarnmodule.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillmark Scheduler");
    QApplication::setQuitOnLastWindowClosed(false);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A stop from the session (logout, shutdown, kill) ends the program as "Exit and
    // unload" does, without asking: a running task is stopped and its run ended.
    qm::TfrmTarnmodule* shown = nullptr;
    bool stopRequested = false;
    qm::platform::TStopSignals stop([&] {
        stopRequested = true;
        if (shown)
            shown->EndFromSession();
        else
            QCoreApplication::exit(0); // ends a box of the start-up
    });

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

    const auto fail = [](const std::string& text) {
        std::fprintf(stderr, "tarnmod: %s\n", text.c_str());
        std::fflush(stderr);
        qm::platform::MessageBoxes().ShowError(text);
        return 1;
    };
    const std::filesystem::path programFolder = qm::platform::ProgramFolder();
    if (const auto missing = qm::MissingTables(programFolder); !missing.empty())
        return fail(qm::MissingTablesText(programFolder, missing));
    std::unique_ptr<qm::TDMSched> dm;
    try {
        dm = std::make_unique<qm::TDMSched>(programFolder);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    // The bus name says that no other scheduler runs in this session; the lock file
    // that none runs in another one on these tables.
    const qm::platform::SharedFileLock user(programFolder / qm::kDataMainFolder /
                                            qm::kSchedulerLockFile);
    if (user.Alone()) {
        try {
            qm::ClearLeftRunMarks(*dm, qm::Now());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "tarnmod: left running marks stay: %s\n", error.what());
        }
    }
    qm::EndLeftoverComponents(bus);
    qm::BusComponents components(bus);
    qm::TfrmTarnmodule window(*dm, components, bus, qm::RealTarnmodEnvironment());
    guard.Release();
    shown = &window;
    if (stopRequested) QMetaObject::invokeMethod(&window, &qm::TfrmTarnmodule::EndFromSession,
                                                 Qt::QueuedConnection);
    const int code = QApplication::exec();
    shown = nullptr;
    return code;
}
