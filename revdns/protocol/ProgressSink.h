#pragma once
// The receiving side of progress texts: a window that takes them owns a ProgressSink,
// which exports CopyData on the session bus under the window's handle and passes each
// text to OnCopyData. The handler's result is the reply; ReplyInterrupt asks the sender
// to stop. The handler may run the event loop (to let the operator press Stop).
#include <QDBusConnection>
#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

namespace qm {

class ProgressSink : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quillmark.ProgressSink")

public:
    // Registers the object on the connection; Registered() tells whether that worked.
    explicit ProgressSink(QDBusConnection bus = QDBusConnection::sessionBus(),
                          QObject* parent = nullptr);
    ~ProgressSink() override;
    ProgressSink(const ProgressSink&) = delete;
    ProgressSink& operator=(const ProgressSink&) = delete;

    // The window handle that callers hand to the sender, and the bus name that reaches it.
    std::uint32_t Handle() const { return handle_; }
    QString BusName() const { return bus_.baseService(); }
    bool Registered() const { return registered_; }

    // (sender's window handle, the text up to its first zero byte) -> reply.
    std::function<int(std::uint32_t sender, const std::string& text)> OnCopyData;

public Q_SLOTS:
    Q_SCRIPTABLE int CopyData(uint sender, const QByteArray& text);

private:
    QDBusConnection bus_;
    std::uint32_t handle_;
    QString path_;
    bool registered_ = false;
};

} // namespace qm
