#pragma once
// The product's outside components as the scheduler calls them: the breakdown server,
// the report viewer and the main program. Each call returns when the component's work
// is done; the components report progress to the window handle they are given.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace qm {

// A component that could not be created, or whose call failed; what() is its text.
class ComponentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A call whose wait the program's end broke off: nothing about the component to report.
class CallAbandoned : public ComponentError {
public:
    CallAbandoned() : ComponentError("the scheduler ended during the call") {}
};

class IVornBrkServer {
public:
    virtual ~IVornBrkServer() = default;
    virtual void Breakdown(const std::string& folder, std::uint32_t handle, const std::string& site,
                           int arg4, int arg5, int arg6, bool arg7, double arg8, int arg9) = 0;
};

class IVornViewer {
public:
    virtual ~IVornViewer() = default;
    virtual void CreateReport(const std::string& folder, std::uint32_t handle,
                              const std::string& site, double start, double end, int kind,
                              int dummy) = 0;
};

class OutsideComponents {
public:
    virtual ~OutsideComponents() = default;
    // CoVornBrkServer.Create and CoVornViewer.Create; throw ComponentError.
    virtual std::unique_ptr<IVornBrkServer> CreateVornBrkServer() = 0;
    virtual std::unique_ptr<IVornViewer> CreateVornViewer() = 0;
    // WM_REFRESHDATA to the product's main program when it runs; never waits for it.
    virtual void NotifyMainProgram() = 0;
    // A progress text of the working component has arrived.
    virtual void NoteProgress() {}
};

} // namespace qm
