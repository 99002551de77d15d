#pragma once
// The scheduler's main window as other programs reach it: Message(u) on
// /org/quillmark/MainWindow (interface org.quillmark.WindowMessages).
#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace qm {

class WindowMessages : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quillmark.WindowMessages")

public:
    // Exports the object on the bus; Registered() tells whether that worked.
    WindowMessages(QDBusConnection bus, std::function<void(unsigned)> handler,
                   QObject* parent = nullptr);
    ~WindowMessages() override;
    bool Registered() const { return registered_; }

public Q_SLOTS:
    Q_SCRIPTABLE void Message(uint message);

private:
    QDBusConnection bus_;
    std::function<void(unsigned)> handler_;
    bool registered_ = false;
};

} // namespace qm
