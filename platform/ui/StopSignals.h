#pragma once
// A request to stop from the session (SIGTERM, SIGINT, SIGHUP) handled as a click on
// the window's close box, inside the event loop: a running command is cancelled first
// and everything is torn down in order.
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace qm::platform {

class TStopSignals : public QObject {
public:
    // One instance per process; onStop runs on the GUI thread.
    explicit TStopSignals(std::function<void()> onStop);
    ~TStopSignals() override;
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

private:
    std::function<void()> onStop_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace qm::platform
