/*
 * Turns calls on the outside components into D-Bus method calls and runs them one at a time or
 * nested. A Create method first has the bus start the service, then wraps the owner it got in a
 * proxy object. Each proxy method packs its arguments into a message and hands it to
 * BusComponents::Call, which waits for the answer. During that wait NoteProgress keeps the
 * innermost call from being given up as idle.
 */
#include "scheduler/BusComponents.h"

#include "revdns/protocol/BusNames.h"

#include <QDBusConnectionInterface>

namespace qm {

namespace {
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A created component: its owner on the bus at the time of creation.
class BusComponent {
public:
    // The owner is the address ActivateComponent returned, so calls go to that process and not to
    // a later one that took over the service name. The proxy keeps a reference, so the
    // BusComponents object must outlive it.
    BusComponent(BusComponents& components, QString owner, std::string_view path,
                 std::string_view interface)
        : components_(components), owner_(std::move(owner)), path_(Q(path)),
          interface_(Q(interface)) {}

protected:
    QDBusMessage Method(const char* name) const {
        return QDBusMessage::createMethodCall(owner_, path_, interface_, QString::fromLatin1(name));
    }
    void Call(const QDBusMessage& call) { components_.Call(call); }

private:
    BusComponents& components_;
    QString owner_, path_, interface_;
};

class BusBrkServer final : public IVornBrkServer, BusComponent {
public:
    using BusComponent::BusComponent;
    void Breakdown(const std::string& folder, std::uint32_t handle, const std::string& site,
                   int arg4, int arg5, int arg6, bool arg7, double arg8, int arg9) override {
        auto call = Method("Breakdown");
        // The order and types form the D-Bus signature, here susiiibdi, which the receiving method
        // has to match. The cast keeps the handle a plain unsigned int.
        call << QString::fromStdString(folder) << static_cast<uint>(handle)
             << QString::fromStdString(site) << arg4 << arg5 << arg6 << arg7 << arg8 << arg9;
        Call(call);
    }
};

class BusViewer final : public IVornViewer, BusComponent {
public:
    using BusComponent::BusComponent;
    void CreateReport(const std::string& folder, std::uint32_t handle, const std::string& site,
                      double start, double end, int kind, int dummy) override {
        auto call = Method("CreateReport");
        // The signature here is susddii, with start and end sent as doubles.
        call << QString::fromStdString(folder) << static_cast<uint>(handle)
             << QString::fromStdString(site) << start << end << kind << dummy;
        Call(call);
    }
};
} // namespace

BusComponents::BusComponents(QDBusConnection bus, std::chrono::milliseconds createLimit,
                             std::chrono::milliseconds idleLimit)
    : bus_(std::move(bus)), createLimit_(createLimit), idleLimit_(idleLimit) {}

std::unique_ptr<IVornBrkServer> BusComponents::CreateVornBrkServer() {
    return std::make_unique<BusBrkServer>(
        *this, ActivateComponent(bus_, Q(kBrkdownServerService), createLimit_), kVornBrkServerPath,
        kVornBrkServerInterface);
}

std::unique_ptr<IVornViewer> BusComponents::CreateVornViewer() {
    return std::make_unique<BusViewer>(
        *this, ActivateComponent(bus_, Q(kVornViewService), createLimit_), kVornViewerPath,
        kVornViewerInterface);
}

// Calls can nest, because the wait runs an event loop that may start another one. running_ points
// to the innermost call, and Restore puts the outer one back, also when Run throws, so that it
// never points to a call that has ended.
QDBusMessage BusComponents::Call(const QDBusMessage& call) {
    ComponentCall running(bus_, idleLimit_);
    ComponentCall* outer = running_;
    running_ = &running;
    struct Restore {
        ComponentCall*& slot;
        ComponentCall* value;
        ~Restore() { slot = value; }
    } restore{running_, outer};
    return running.Run(call);
}

void BusComponents::NoteProgress() {
    // Outside a call there is nothing to keep alive, and the note is dropped.
    if (running_) running_->Touch();
}

void BusComponents::NotifyMainProgram() {
    // The connection is checked first, because a disconnected one has no interface object to ask.
    // A main program that is not running is left alone.
    if (!bus_.isConnected() || !bus_.interface()->isServiceRegistered(Q(kVornMainService))) return;
    auto message = QDBusMessage::createMethodCall(Q(kVornMainService), Q(kMainWindowPath),
                                                  Q(kWindowMessagesInterface),
                                                  QStringLiteral("Message"));
    message << kWMRefreshData;
    // The main program may end after the check above, and this message must not start it again.
    // send does not wait for an answer.
    message.setAutoStartService(false);
    bus_.send(message);
}

} // namespace qm
