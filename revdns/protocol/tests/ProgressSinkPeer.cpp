// A receiving window in a program of its own, for tests of senders: prints
// "<bus name> <handle>" once its sink is on the session bus, then every text it receives
// as a line; answers 0 unless told otherwise (N counts texts from 1):
//   --interrupt-at N   answer ReplyInterrupt to the N-th text
//   --interrupt-from N answer ReplyInterrupt to the N-th text and every later one
//   --close-at N       close the window (its sink leaves the bus) after the N-th text
//   --exit-at N        end the program on the N-th text, before answering it
//   --stall-at N       take 1.5 s to answer the N-th text
//   --interrupt-on T   answer ReplyInterrupt to the first text equal to T
//   --answer-ms N      take N ms to answer every text
#include "revdns/protocol/ProgressSink.h"
#include "revdns/protocol/ProgressText.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::map<std::string, std::string> options;
    for (int i = 1; i + 1 < argc; i += 2)
        options[argv[i]] = argv[i + 1];
    std::map<std::string, long> at;
    for (const auto& [name, value] : options)
        at[name] = std::atol(value.c_str());
    std::string interruptOn = options["--interrupt-on"];

    auto sink = std::make_unique<qm::ProgressSink>();
    if (!sink->Registered()) return 1;
    long count = 0;
    sink->OnCopyData = [&](std::uint32_t sender, const std::string& text) {
        ++count;
        if (count == at["--exit-at"]) ::_exit(0);
        if (count == at["--stall-at"]) QThread::msleep(1500);
        if (at["--answer-ms"] > 0) QThread::msleep(static_cast<unsigned long>(at["--answer-ms"]));
        if (count == at["--close-at"]) QMetaObject::invokeMethod(&app, [&] { sink.reset(); });
        std::printf("%u %s\n", sender, text.c_str());
        std::fflush(stdout);
        bool interrupt = count == at["--interrupt-at"] ||
                         (at["--interrupt-from"] > 0 && count >= at["--interrupt-from"]);
        if (!interruptOn.empty() && text == interruptOn) {
            interruptOn.clear();
            interrupt = true;
        }
        return interrupt ? qm::ReplyInterrupt : 0;
    };
    std::printf("%s %u\n", sink->BusName().toUtf8().constData(), sink->Handle());
    std::fflush(stdout);
    return app.exec();
}
