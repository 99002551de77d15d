/*
 * Puts an object on the bus whose one scriptable slot passes the number it receives to a callback,
 * and takes it off again on destruction.
 */
#include "scheduler/WindowMessages.h"

#include "revdns/protocol/BusNames.h"

namespace qm {

WindowMessages::WindowMessages(QDBusConnection bus, std::function<void(unsigned)> handler,
                               QObject* parent)
    : QObject(parent), bus_(std::move(bus)), handler_(std::move(handler)) {
    registered_ = bus_.registerObject(QString::fromUtf8(kMainWindowPath), this,
                                      QDBusConnection::ExportScriptableSlots);
}

WindowMessages::~WindowMessages() {
    // A failed registration can mean that another object holds the path, so only a path this
    // object got is given up.
    if (registered_) bus_.unregisterObject(QString::fromUtf8(kMainWindowPath));
}

void WindowMessages::Message(uint message) {
    try {
        if (handler_) handler_(message);
    } catch (...) {
        // A message handler's failure stays inside the scheduler.
    }
}

} // namespace qm
