/*
 * Runs one look-up at a time for the client that created the object and answers its call when the
 * run ends. ReverseDNS checks the caller, claims the site and queues Run, which sets up the
 * look-up and hands it a callback; Reply then sends the outcome and frees the claim. The set of
 * running sites is shared with the other objects, so a claim must be given back on every way out.
 * A release during a run is only noted, and Reply completes it.
 */
#include "revdns/server/VornDNS.h"

#include "platform/SiteName.h"
#include "revdns/protocol/BusNames.h"

#include <QDBusError>

#include <algorithm>
#include <utility>

namespace qm {

TVornDNS::TVornDNS(TMDM& mdm, std::filesystem::path programFolder,
                   std::set<std::filesystem::path>& runningSites, QDBusConnection bus,
                   QString creator, QString path)
    : mdm_(mdm), programFolder_(std::move(programFolder)), runningSites_(runningSites),
      bus_(std::move(bus)), creator_(std::move(creator)), path_(std::move(path)) {}

TVornDNS::~TVornDNS() {
    if (exported_) bus_.unregisterObject(path_);
    // Gives the site back when the object goes in mid-run; otherwise it would stay busy for the
    // other objects.
    if (running_) runningSites_.erase(runningSite_);
}

bool TVornDNS::Export() {
    exported_ = bus_.registerObject(path_, this, QDBusConnection::ExportScriptableSlots);
    return exported_;
}

// Repeated requests do nothing, so a client's Release followed by its leaving the bus releases
// once. The path is withdrawn at once to keep out new calls, but a running look-up goes on to its
// end and Reply then calls Dismiss.
void TVornDNS::RequestRelease() {
    if (released_) return;
    released_ = true;
    if (exported_) bus_.unregisterObject(path_);
    exported_ = false;
    if (!running_) Dismiss();
}

void TVornDNS::Dismiss() {
    // The callback uses this, so the object must live until OnReleased has been called; its owner
    // may delete it only after that.
    const auto released = [this] {
        if (OnReleased) OnReleased();
    };
    if (look_)
        look_->Stop(released);
    else
        released();
}

// Sends the refusal itself, so a caller only has to return on false.
bool TVornDNS::FromCreator() {
    if (message().service() == creator_) return true;
    sendErrorReply(QDBusError::AccessDenied,
                   QStringLiteral("This VornDNS object belongs to another client"));
    return false;
}

void TVornDNS::ReverseDNS(uint CommentHandle, const QString& Sitename, const QString& SiteType,
                          int ThreadCount, int IPSToDo) {
    if (!FromCreator()) return;
    if (running_) {
        sendErrorReply(QString::fromUtf8(kVornDNSErrorBusy),
                       QStringLiteral("A look-up is already running for this object"));
        return;
    }
    // The message is copied because message() is valid only while the bus call is being handled,
    // and the reply comes much later.
    Request request{message(),   CommentHandle, Sitename.toStdString(), SiteType.toStdString(),
                    ThreadCount, IPSToDo};
    const auto folder = platform::SiteDataFolder(programFolder_, request.site);
    if (!folder) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Invalid site name: ") + Sitename);
        return;
    }
    // A second run would only wait for the first one's lock on the site's tables.
    std::error_code failed;
    // Different spellings of one folder, through links or "..", become one key in the set. The
    // weak form also accepts a folder that does not exist yet.
    auto site = std::filesystem::weakly_canonical(*folder, failed);
    if (failed) site = *folder;
    // The insertion is both test and claim: it fails when the site is already in the set. From
    // here on the claim is held until Reply or the destructor erases it.
    if (!runningSites_.insert(site).second) {
        sendErrorReply(QString::fromUtf8(kVornDNSErrorBusy),
                       QStringLiteral("A look-up is already running for this site"));
        return;
    }
    runningSite_ = std::move(site);
    running_ = true;
    // Without this Qt would send an empty reply as soon as the slot returns, and the client would
    // take the run for finished.
    setDelayedReply(true);
    QMetaObject::invokeMethod(
        this, [this, request = std::move(request)] { Run(request); }, Qt::QueuedConnection);
}

void TVornDNS::Release() {
    if (FromCreator()) RequestRelease();
}

// The run's end, or a failure to start it, becomes the call's reply; nothing escapes
// into the event loop.
void TVornDNS::Run(const Request& request) {
    try {
        // Made at the first run and kept for later ones, so the settings below must be set anew
        // each time.
        if (!look_) look_ = std::make_unique<TfrmVornLook>(mdm_, programFolder_, bus_);
        look_->Site = request.site;
        // Only the upper end is limited here; zero or a negative count is passed on as it is.
        look_->Prepare(std::min(request.threadCount, kMaxThreadCount));
        look_->SetIPsToDo(request.ipsToDo);
        look_->SetTargetWindow(request.call.service(), request.commentHandle);
        look_->SiteType = request.siteType;
        // The callback takes its own copy of the call, since the request is gone once the queued
        // function has returned.
        look_->Start([this, call = request.call](std::exception_ptr error) { Reply(call, error); });
    } catch (...) {
        Reply(request.call, std::current_exception());
    }
}

void TVornDNS::Reply(const QDBusMessage& call, std::exception_ptr error) {
    QDBusMessage reply = call.createReply();
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            reply = call.createErrorReply(QString::fromUtf8(kVornDNSErrorFailed),
                                          QString::fromStdString(e.what()));
        } catch (...) {
            reply = call.createErrorReply(QString::fromUtf8(kVornDNSErrorFailed),
                                          QStringLiteral("The look-up run failed"));
        }
    }
    bus_.send(reply);
    // Cleared before the release is completed, and after a failed start too, so the object and the
    // site can be used again.
    running_ = false;
    runningSites_.erase(runningSite_);
    if (released_) Dismiss();
}

} // namespace qm
