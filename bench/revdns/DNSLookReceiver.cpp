// The DNS look-up window as the receiver of a look-up run's progress texts, for the
// look-up benchmark: prints "<bus name> <handle>" once its sink is on the session bus,
// then every text it receives as a line, as progress_sink_peer does. The window is not
// shown (showing it would start a look-up of its own); it handles every text as it
// does while shown.
#include "revdns/protocol/ProgressSink.h"
#include "scheduler/ui/TfrmDNSLook.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    qm::TfrmDNSLook window(QDBusConnection::sessionBus(), std::filesystem::temp_directory_path());
    qm::ProgressSink& sink = window.Sink();
    if (!sink.Registered()) return 1;
    const auto receive = sink.OnCopyData;
    sink.OnCopyData = [&receive](std::uint32_t sender, const std::string& text) {
        const int reply = receive(sender, text);
        std::printf("%u %s\n", sender, text.c_str());
        std::fflush(stdout);
        return reply;
    };
    std::printf("%s %u\n", sink.BusName().toUtf8().constData(), sink.Handle());
    std::fflush(stdout);
    return app.exec();
}
