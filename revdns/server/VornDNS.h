#pragma once
// TVornDNS: one automation object of the class VornDNS, made by the factory for one
// client (its creator) and exported on the bus under its own path. ReverseDNS runs a
// look-up run in the object's look-up window and replies when it has ended; the window
// is made by the first call and reused by later ones.
//
// The reply is delayed: the call is taken at once, the run is started from the event
// loop and the reply is sent when the run has ended. Meanwhile the loop serves other
// calls and other objects' runs. One site has one run at a time in the program: a call
// for a site whose run is under way is refused as busy. A release that arrives while
// the run is under way takes effect when the reply has been sent; the look-up window
// is then stopped, and the object may go once its receiver has answered the last texts.
#include "revdns/lookup/CountryTable.h"
#include "revdns/lookup/VornLook.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace qm {

// More workers than this are not started, whatever a caller asks for.
inline constexpr int kMaxThreadCount = 256;

class TVornDNS : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quillmark.Ostwind.IVornDNS")

public:
    // runningSites: the data folders of the runs under way, shared by all objects.
    TVornDNS(TMDM& mdm, std::filesystem::path programFolder,
             std::set<std::filesystem::path>& runningSites, QDBusConnection bus, QString creator,
             QString path);
    // Destroys the look-up window; not while a call runs (see OnReleased).
    ~TVornDNS() override;
    TVornDNS(const TVornDNS&) = delete;
    TVornDNS& operator=(const TVornDNS&) = delete;

    // Puts the object on the bus under its path; false when that failed.
    bool Export();
    const QString& Creator() const { return creator_; }
    const QString& Path() const { return path_; }
    bool Running() const { return running_; }

    // The creator released the object or left the bus: OnReleased fires now, or when
    // the call under way has replied. Either way the object no longer takes calls.
    void RequestRelease();
    // Fired once when the object may be destroyed; it is still on the stack then, so the
    // handler destroys it later, from the event loop.
    std::function<void()> OnReleased;

public Q_SLOTS:
    Q_SCRIPTABLE void ReverseDNS(uint CommentHandle, const QString& Sitename,
                                 const QString& SiteType, int ThreadCount, int IPSToDo);
    Q_SCRIPTABLE void Release();

private:
    struct Request {
        QDBusMessage call;
        std::uint32_t commentHandle;
        std::string site;
        std::string siteType;
        int threadCount;
        int ipsToDo;
    };
    bool FromCreator();
    void Run(const Request& request);
    void Reply(const QDBusMessage& call, std::exception_ptr error);
    // Stops the look-up window, then fires OnReleased.
    void Dismiss();

    TMDM& mdm_;
    const std::filesystem::path programFolder_;
    std::set<std::filesystem::path>& runningSites_;
    std::filesystem::path runningSite_; // while a run is under way
    QDBusConnection bus_;
    const QString creator_;
    const QString path_;
    bool exported_ = false;
    bool running_ = false;
    bool released_ = false;
    std::unique_ptr<TfrmVornLook> look_;
};

} // namespace qm
