#pragma once
// TfrmDNSMain: Ostwind's hidden main object. It has no face: it holds the well-known
// name, exports the factory of the class VornDNS, owns the objects it made, releases
// those whose creator leaves the bus, and, in a program started by the bus, ends the
// event loop when the last object has been released.
#include "revdns/lookup/CountryTable.h"
#include "revdns/server/VornDNS.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

namespace qm {

class TfrmDNSMain : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quillmark.Ostwind.Factory")

public:
    // startedByBus: end the event loop after the last object has been released.
    TfrmDNSMain(TMDM& mdm, std::filesystem::path programFolder, bool startedByBus,
                QDBusConnection bus = QDBusConnection::sessionBus());
    ~TfrmDNSMain() override;
    TfrmDNSMain(const TfrmDNSMain&) = delete;
    TfrmDNSMain& operator=(const TfrmDNSMain&) = delete;

    // Exports the factory and takes the well-known name. Throws std::runtime_error when
    // there is no bus, or the name belongs to another program.
    void Serve();

    std::size_t ObjectCount() const { return objects_.size(); }

public Q_SLOTS:
    Q_SCRIPTABLE QDBusObjectPath CreateVornDNS();

private:
    void CreatorLeft(const QString& creator);
    void Destroy(std::uint64_t id);
    void Quit();

    TMDM& mdm_;
    const std::filesystem::path programFolder_;
    const bool startedByBus_;
    QDBusConnection bus_;
    QDBusServiceWatcher creators_;
    std::uint64_t lastId_ = 0;
    std::set<std::filesystem::path> runningSites_;
    std::map<std::uint64_t, std::unique_ptr<TVornDNS>> objects_; // after what they refer to
};

} // namespace qm
