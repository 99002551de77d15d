// schedpass PROGRAM_FOLDER NOW: runs one timer pass of the scheduler over the tables
// in PROGRAM_FOLDER/DataMain, headless, with components in the process that answer at
// once, at the product date-time NOW. Prints "pass MS ms, TASKS tasks, RUNS runs".
// A developer driver for bench/sched_pass.py, not a product feature.
#include "scheduler/RunLoop.h"
#include "scheduler/testing/FakeWindow.h"
#include "scheduler/testing/ImmediateComponents.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: schedpass PROGRAM_FOLDER NOW\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    try {
        qm::TDMSched dm(argv[1]);
        const double now = std::strtod(argv[2], nullptr);
        qm::testing::FakeWindow window;
        qm::testing::ImmediateComponents components;
        qm::TaskRunLoop loop(dm, window, components, QDBusConnection(QStringLiteral("none")),
                             [now] { return now; });
        loop.Runner().IsInternetConnected = [] { return false; };
        const auto start = std::chrono::steady_clock::now();
        loop.Timer1Timer();
        const std::chrono::duration<double, std::milli> elapsed =
            std::chrono::steady_clock::now() - start;
        std::printf("pass %.1f ms, %zu tasks, %zu runs\n", elapsed.count(), window.memo.size() / 3,
                    components.reports.size());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "schedpass: %s\n", error.what());
        return 1;
    }
}
