/*
 * Exports one bus object per window handle and turns each CopyData call into one OnCopyData call
 * whose result is the reply.
 */
#include "revdns/protocol/ProgressSink.h"

#include "revdns/protocol/BusNames.h"
#include "revdns/protocol/WindowHandle.h"

namespace qm {

ProgressSink::ProgressSink(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), handle_(NewWindowHandle()),
      path_(QString::fromStdString(ProgressSinkPath(handle_))) {
    registered_ = bus_.registerObject(path_, this, QDBusConnection::ExportScriptableSlots);
}

ProgressSink::~ProgressSink() {
    // A registration that failed left the path to whatever else may hold it, so only this object's
    // own is undone.
    if (registered_) bus_.unregisterObject(path_);
}

int ProgressSink::CopyData(uint sender, const QByteArray& text) {
    if (!OnCopyData) return 0;
    try {
        const auto length = text.indexOf('\0');
        return OnCopyData(sender, text.left(length < 0 ? text.size() : length).toStdString());
    } catch (...) {
        return 0; // a failing handler counts as "go on"
    }
}

} // namespace qm
