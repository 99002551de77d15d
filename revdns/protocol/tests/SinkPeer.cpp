/*
 * Starts the peer program, takes its bus name and handle from its first output line, and kills it
 * to collect the texts it printed.
 */
#include "revdns/protocol/tests/SinkPeer.h"

#include <cstdlib>

namespace qm::testing {

SinkPeer::SinkPeer(const QStringList& options) {
    peer_.start(QString::fromLocal8Bit(std::getenv("PROGRESS_SINK_PEER")), options);
    peer_.waitForReadyRead(10000);
    const QList<QByteArray> address = peer_.readLine().trimmed().split(' ');
    if (address.size() == 2) {
        busName_ = QString::fromUtf8(address[0]);
        handle_ = address[1].toUInt();
    }
}

SinkPeer::~SinkPeer() {
    peer_.kill();
    peer_.waitForFinished();
}

std::vector<std::string> SinkPeer::Received() {
    // The peer flushes each line, so killing it loses none already printed, and a second call
    // finds nothing left.
    peer_.kill();
    peer_.waitForFinished();
    std::vector<std::string> lines;
    for (const QByteArray& line : peer_.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) lines.push_back(line.toStdString());
    return lines;
}

} // namespace qm::testing
