#pragma once
// The product's components on the session bus: the breakdown server
// (org.quillmark.BrkdownServer), the report viewer (org.quillmark.VornView) and the
// main program (org.quillmark.VornMain). Their interfaces are described in
// scheduler/interfaces.
#include "scheduler/ComponentCall.h"
#include "scheduler/OutsideComponents.h"

#include <QDBusConnection>

namespace qm {

inline constexpr std::string_view kVornBrkServerPath = "/org/quillmark/BrkdownServer";
inline constexpr std::string_view kVornBrkServerInterface = "org.quillmark.IVornBrkServer";
inline constexpr std::string_view kVornViewerPath = "/org/quillmark/VornView";
inline constexpr std::string_view kVornViewerInterface = "org.quillmark.IVornViewer";
// WM_REFRESHDATA, posted to the product's main program.
inline constexpr unsigned kWMRefreshData = 0x46A;

class BusComponents final : public OutsideComponents {
public:
    explicit BusComponents(QDBusConnection bus,
                           std::chrono::milliseconds createLimit = kComponentCreateLimit,
                           std::chrono::milliseconds idleLimit = kComponentIdleLimit);

    std::unique_ptr<IVornBrkServer> CreateVornBrkServer() override;
    std::unique_ptr<IVornViewer> CreateVornViewer() override;
    void NotifyMainProgram() override;
    void NoteProgress() override;

    // Runs one call of a created component.
    QDBusMessage Call(const QDBusMessage& call);

private:
    QDBusConnection bus_;
    std::chrono::milliseconds createLimit_;
    std::chrono::milliseconds idleLimit_;
    ComponentCall* running_ = nullptr;
};

} // namespace qm
