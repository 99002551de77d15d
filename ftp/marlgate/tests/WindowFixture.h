#pragma once
// A main window in a temporary program folder, with its own registry file.
#include "ftp/marlgate/ui/FrmFtp.h"
#include "ftp/marlgate/ui/FrmFtpStatus.h"
#include "ftp/marlgate/ui/FrmProperties.h"
#include "ftp/marlgate/ui/ShellViews.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <memory>

namespace qm::marlgate::testing {

using qm::testing::TempDir;

class WindowTest : public ::testing::Test {
protected:
    std::filesystem::path Program() const { return dir / "marlgate"; }
    // Opens the window as the program does; a missing tree file is written first
    // unless `keepFolder` is set.
    void Open(std::vector<std::string> parameters = {}, bool keepFolder = false);
    QString Log() const;
    QString LastLogLine() const;
    QColor LastLogColor() const;
    bool LastLogBold() const;
    // Adds a site with these fields to the site manager and selects it.
    SiteItem* SelectSite(const std::string& address, const std::string& user = "",
                         const std::string& password = "", const std::string& defaultDir = "",
                         bool passive = false);

    TempDir dir;
    qm::testing::ScopedEnv registry{"QUILLMARK_REGISTRY", (dir / "registry.reg").string()};
    std::unique_ptr<TfrmFTPStatus> status = std::make_unique<TfrmFTPStatus>();
    std::unique_ptr<TfrmFTP> window;
};

// Runs the event loop until done() holds or the limit passes; its last value.
bool Pump(const std::function<bool()>& done, int limitMs = qm::testing::kPatienceMs);

// pyftpdlib on a free loopback port, user "user" / "secret" rooted at `folder`/root,
// logging every command it receives; `listing`, when given, answers every LIST.
class LoggingServer {
public:
    explicit LoggingServer(const std::filesystem::path& folder, const std::filesystem::path& listing = {});
    ~LoggingServer();
    const std::string& Port() const { return port_; }
    std::filesystem::path Root() const { return root_; }
    std::string Log() const;

private:
    std::filesystem::path root_;
    std::filesystem::path log_;
    QProcess process_;
    std::string port_;
};

} // namespace qm::marlgate::testing
