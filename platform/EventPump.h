#pragma once
// The hook a long engine run calls between two blocks of work, so that the
// application can handle what is pending (repaints, a click on Cancel) while the
// run goes on on its own thread. The programs pump their Qt event loop here; tests
// script what happens at each call.

namespace qm::platform {

class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void ProcessEvents() = 0;
};

} // namespace qm::platform
