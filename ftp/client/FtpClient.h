/*
 * Gives callers a plain true or false where the base class reports through OnRequestDone. Each
 * wrapper hands a member pointer to RunSync, so starting, waiting and turning exceptions into
 * false happen in one place. Settings such as HostName are filled in before the call, and results
 * such as LastResponse are read after it. Event handlers run while a call blocks, so they can
 * change the component before it returns.
 */
#pragma once
// The FTP component with blocking twins of its requests: each starts the request
// and runs the event loop until the component is ready again or Timeout seconds
// pass without progress ("426 Timeout").
#include "ftp/client/CustomFtpClient.h"

#include <cstdint>

namespace qm {

class TFtpClient : public TCustomFtpClient {
public:
    int Timeout = 15;           // seconds; 0 waits without limit
    bool MultiThreaded = false; // kept for its users; there is one event loop either way

    void SetPassive(bool value) { SetPassiveMode(value); }

    // The pointer names a virtual method, so an override in a derived class is the one that runs,
    // here and in the wrappers below.
    bool Open() { return RunSync(&TCustomFtpClient::OpenAsync); }
    bool User() { return RunSync(&TCustomFtpClient::UserAsync); }
    bool Pass() { return RunSync(&TCustomFtpClient::PassAsync); }
    bool Connect() { return RunSync(&TCustomFtpClient::ConnectAsync); }
    bool Cwd() { return RunSync(&TCustomFtpClient::CwdAsync); }
    bool Pwd() { return RunSync(&TCustomFtpClient::PwdAsync); }
    bool CDup() { return RunSync(&TCustomFtpClient::CDupAsync); }
    bool TypeSet() { return RunSync(&TCustomFtpClient::TypeSetAsync); }
    // The binary setting stays in force for later requests even when the command fails.
    bool TypeBinary() {
        SetBinary(true);
        return TypeSet();
    }
    bool Get() { return RunSync(&TCustomFtpClient::GetAsync); }
    bool Put() { return RunSync(&TCustomFtpClient::PutAsync); }
    bool RestPut() { return RunSync(&TCustomFtpClient::RestPutAsync); }
    bool RestartPut() { return RunSync(&TCustomFtpClient::RestartPutAsync); }
    bool Append() { return RunSync(&TCustomFtpClient::AppendAsync); }
    bool Quit() { return RunSync(&TCustomFtpClient::QuitAsync); }
    bool Abort() { return RunSync(&TCustomFtpClient::AbortAsync); }
    bool Receive() { return RunSync(&TCustomFtpClient::ReceiveAsync); }
    bool Transmit() { return RunSync(&TCustomFtpClient::TransmitAsync); }
    bool AppendFile() { return RunSync(&TCustomFtpClient::AppendFileAsync); }
    bool Dir() { return RunSync(&TCustomFtpClient::DirAsync); }
    bool Directory() { return RunSync(&TCustomFtpClient::DirectoryAsync); }
    bool Ls() { return RunSync(&TCustomFtpClient::LsAsync); }
    bool List() { return RunSync(&TCustomFtpClient::ListAsync); }
    bool Mkd() { return RunSync(&TCustomFtpClient::MkdAsync); }
    bool Mkdir() { return RunSync(&TCustomFtpClient::MkdirAsync); }
    bool Ren() { return RunSync(&TCustomFtpClient::RenAsync); }
    bool Rename() { return RunSync(&TCustomFtpClient::RenameAsync); }
    bool Dele() { return RunSync(&TCustomFtpClient::DeleAsync); }
    bool Delete() { return RunSync(&TCustomFtpClient::DeleteAsync); }
    bool Rmd() { return RunSync(&TCustomFtpClient::RmdAsync); }
    bool Rmdir() { return RunSync(&TCustomFtpClient::RmdirAsync); }
    bool Syst() { return RunSync(&TCustomFtpClient::SystAsync); }
    bool System() { return RunSync(&TCustomFtpClient::SystemAsync); }
    bool Size() { return RunSync(&TCustomFtpClient::SizeAsync); }
    bool FileSize() { return RunSync(&TCustomFtpClient::FileSizeAsync); }
    bool Quote() { return RunSync(&TCustomFtpClient::QuoteAsync); }
    bool DoQuote() { return RunSync(&TCustomFtpClient::DoQuoteAsync); }
    bool RestGet() { return RunSync(&TCustomFtpClient::RestGetAsync); }
    bool RestartGet() { return RunSync(&TCustomFtpClient::RestartGetAsync); }

    // Runs the request, then WaitUntilReady; misuse or an exception on the way gives false.
    bool RunSync(void (TCustomFtpClient::*request)());
    // When the component is already ready this returns at once, without processing events, and
    // tells whether the last request ended with result 0.
    bool WaitUntilReady();

protected:
    bool TriggerProgress() override;
    // The base class's own time-out uses the same seconds, so changing Timeout affects both
    // limits.
    int RequestTimeout() const override { return Timeout; }

private:
    // Milliseconds on the steady clock: start + 15000 for a Timeout of 15. One field serves every
    // wait, so a request run from an event handler also moves the deadline of the outer wait.
    std::uint64_t deadline_ = 0;
};

} // namespace qm
