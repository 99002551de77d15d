#pragma once
// The receiving window of another program (progress_sink_peer, whose path is in the
// environment variable PROGRESS_SINK_PEER), for tests of progress senders.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace qm::testing {

class SinkPeer {
public:
    // options: those of progress_sink_peer (--interrupt-at N and so on).
    explicit SinkPeer(const QStringList& options = {});
    ~SinkPeer();
    SinkPeer(const SinkPeer&) = delete;
    SinkPeer& operator=(const SinkPeer&) = delete;

    // Where its window is reached; empty and 0 when the program did not start.
    const QString& BusName() const { return busName_; }
    std::uint32_t Handle() const { return handle_; }

    // Ends the program and returns a line per text it received: "<sender> <text>".
    std::vector<std::string> Received();

private:
    QProcess peer_;
    QString busName_;
    std::uint32_t handle_ = 0;
};

} // namespace qm::testing
