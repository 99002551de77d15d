/*
 * Drives a reverse-DNS look-up in another process over D-Bus. Create activates the service and has
 * its factory make an object, ReverseDNS runs one call on it, and Release or the destructor gives
 * it back. RunReverseDNS joins these steps, with one registration attempt between two tries at
 * creation, and returns a failure as text. While the call runs, the window reaches the object
 * through onCreated and reports progress by Touch, which keeps the idle limit from running out.
 */
#include "scheduler/VornDNSClient.h"

#include "common/Utilities.h"
#include "revdns/protocol/BusNames.h"
#include "scheduler/SchedLog.h"
#include "scheduler/StatusDisplay.h"

#include <QCoreApplication>
#include <QDBusObjectPath>

namespace qm {

namespace {
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

CoVornDNS::CoVornDNS(QDBusConnection bus, QString owner, QString path)
    : bus_(std::move(bus)), owner_(std::move(owner)), path_(std::move(path)) {}

CoVornDNS CoVornDNS::Create(QDBusConnection bus, std::chrono::milliseconds limit) {
    // The limit is handed to the activation and to the factory call separately, so creation can
    // take longer than one limit in all.
    const QString owner = ActivateComponent(bus, Q(kOstwindService), limit);
    auto create = QDBusMessage::createMethodCall(owner, Q(kVornDNSFactoryPath),
                                                 Q(kVornDNSFactoryInterface),
                                                 QStringLiteral("CreateVornDNS"));
    const auto reply = bus.call(create, QDBus::Block, static_cast<int>(limit.count()));
    if (reply.type() != QDBusMessage::ReplyMessage) throw ComponentError(ErrorText(reply));
    const auto path = qvariant_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
    return CoVornDNS(std::move(bus), owner, path);
}

CoVornDNS::~CoVornDNS() {
    // Moving empties owner_, so the object moved from, such as the temporary that Create returns,
    // sends no Release for an object that now belongs to another.
    if (!owner_.isEmpty()) Release();
}

void CoVornDNS::ReverseDNS(std::uint32_t commentHandle, const std::string& sitename,
                           const std::string& siteType, int threadCount, int ipsToDo,
                           std::chrono::milliseconds idleLimit) {
    auto call = QDBusMessage::createMethodCall(owner_, path_, Q(kVornDNSInterface),
                                               QStringLiteral("ReverseDNS"));
    // The order and types of the arguments form the D-Bus signature, here ussii, which the remote
    // method must match.
    call << static_cast<uint>(commentHandle) << QString::fromStdString(sitename)
         << QString::fromStdString(siteType) << threadCount << ipsToDo;
    // Kept in a member instead of a local so that Touch, called from event handlers, can find the
    // running call.
    running_ = std::make_unique<ComponentCall>(bus_, idleLimit);
    // Clears running_ on return and on a throw alike, so a late Touch finds nothing and does
    // nothing.
    struct Done {
        std::unique_ptr<ComponentCall>& running;
        ~Done() { running.reset(); }
    } done{running_};
    running_->Run(call);
}

void CoVornDNS::Touch() {
    if (running_) running_->Touch();
}

void CoVornDNS::Release() {
    if (released_) return;
    // Set before sending, so a second Release or the destructor sends nothing more.
    released_ = true;
    auto call = QDBusMessage::createMethodCall(owner_, path_, Q(kVornDNSInterface),
                                               QStringLiteral("Release"));
    // Without this the bus could start the service merely to be told to release an object. The
    // message is sent without waiting for a reply.
    call.setAutoStartService(false);
    bus_.send(call);
}

std::string RunReverseDNS(QDBusConnection bus, const std::filesystem::path& programFolder,
                   std::uint32_t commentHandle, const DNSLookRequest& request,
                   platform::UserMessages& messages,
                   const std::function<void(CoVornDNS*)>& onCreated,
                   std::chrono::milliseconds idleLimit) {
    std::optional<CoVornDNS> server;
    std::string failure;
    try {
        server.emplace(CoVornDNS::Create(bus));
    } catch (const ComponentError&) {
        // The first failure is not logged, because registering the program may cure it; only the
        // second try's failure counts.
        RunProgram(programFolder, kOstwindProgram, "\"/regserver\"", messages);
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    }
    try {
        if (!server) server.emplace(CoVornDNS::Create(bus));
        if (onCreated) onCreated(&*server);
        server->ReverseDNS(commentHandle, request.siteName, request.siteType, request.threadCount,
                           request.ipsToDo, idleLimit);
    } catch (const CallAbandoned&) {
        // The scheduler ends; the look-up has nothing to report.
    } catch (const std::exception& error) {
        failure = OneLine(error.what());
        WriteSchedLog(programFolder, "Error: " + failure);
    }
    // Takes the pointer back before server is destroyed at the end of the function, so the window
    // is not left with a dangling one. It also runs when creation failed, so onCreated must accept
    // null without an earlier object.
    if (onCreated) onCreated(nullptr);
    return failure;
}

} // namespace qm
