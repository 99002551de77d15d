#pragma once
// Lets the window repaint and take clicks while an engine run goes on: pending events
// are handled at most once every 20 ms.
#include "platform/EventPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace qm {

class QtEventPump : public platform::EventPump {
public:
    QtEventPump() { last_.start(); }
    void ProcessEvents() override {
        if (last_.elapsed() < 20) return;
        QCoreApplication::processEvents();
        last_.restart();
    }

private:
    QElapsedTimer last_;
};

} // namespace qm
