// Multi-step requests: a set of steps run one after another in a fixed order, each
// a single command or a transfer, ending with one completion.
#include "ftp/client/CustomFtpClient.h"

namespace qm {

namespace {

// This table alone decides the order of steps; the lists passed to StartSequence are only sets.
// RestartGetAsync names Rest before Port, yet Port runs first. Rest has to stay directly before
// Get, because NextSequenceStep keeps the restart offset only when Rest was the previous step. A
// step missing from this table would never run.
constexpr FtpStep kRunOrder[] = {
    FtpStep::Open, FtpStep::User, FtpStep::Pass, FtpStep::Cwd,  FtpStep::CDup,    FtpStep::TypeSet,
    FtpStep::Port, FtpStep::Rest, FtpStep::Get,  FtpStep::Put,  FtpStep::Append,  FtpStep::Dir,
    FtpStep::Ls,   FtpStep::Syst, FtpStep::Mkd,  FtpStep::Rmd,  FtpStep::RenFrom, FtpStep::RenTo,
    FtpStep::Size, FtpStep::Dele, FtpStep::Pwd,  FtpStep::Abor, FtpStep::Quote,   FtpStep::Quit,
};

constexpr std::uint32_t Bit(FtpStep step) {
    // One bit for each step in a 32-bit set, so the values of FtpStep must stay below 32.
    return 1u << static_cast<unsigned>(step);
}

} // namespace

// Checks that the request may start, resets the state of the sequence and starts the first step.
// The set says which steps are still to run; NextSequenceStep takes them out one at a time.
void TCustomFtpClient::StartSequence(TFtpRequest request, std::initializer_list<FtpStep> steps) {
    std::uint32_t set = 0;
    for (FtpStep s : steps)
        set |= Bit(s);
    // A request that opens its own connection is refused before any sequence state changes, so
    // whatever is under way on the existing connection is left alone.
    if (connected_ && (set & Bit(FtpStep::Open))) {
        ReportError("FTP component already connected");
        return;
    }
    if (!CheckReady()) return;
    savedResponse_ = lastResponse_;
    // -1 means that no status has been set aside yet; NextSequenceStep stores one just before
    // QUIT.
    savedStatus_ = -1;
    requestType_ = request;
    requestResult_ = 0;
    currentStep_ = FtpStep::None;
    finalResult_ = 0;
    stepSet_ = set;
    inSequence_ = true;
    lastResponse_.clear();
    errorMessage_.clear();
    continueSequence_ = false;
    // An upload from a folder, FIFO or device ends before anything is sent, so that
    // the remote file it would replace stays as it is.
    if ((set & (Bit(FtpStep::Put) | Bit(FtpStep::Append))) != 0 && !LocalFileName.empty() &&
        !FtpLocalFile::IsRegularFile(LocalFileName)) {
        // No step has started, so the refusal ends the request as a whole and not as one step of a
        // sequence.
        inSequence_ = false;
        requestDone_ = false;
        UploadSourceRefused();
        return;
    }
    NextSequenceStep(true);
}

// Starts at most one step for each call and returns; when no step is left, it finishes the whole
// request with finalResult_.
void TCustomFtpClient::NextSequenceStep(bool firstStep) {
    if (state_ == TFtpClientState::ftpsAborting) {
        // With the set emptied, the loop below finds nothing and the request ends with 426,
        // without even a QUIT.
        stepSet_ = 0;
        finalResult_ = 426;
        errorMessage_ = "426 Operation aborted.";
    }
    continueSequence_ = true;
    const FtpStep previous = currentStep_;
    for (FtpStep step : kRunOrder) {
        if ((stepSet_ & Bit(step)) == 0) continue;
        // Taken out before it runs, so a step that completes at once and leads back here is not
        // started a second time.
        stepSet_ &= ~Bit(step);
        // Servers may accept the user without a password.
        if (step == FtpStep::Pass && previous == FtpStep::User && statusCode_ != 331) continue;
        // An empty directory name means staying in the directory the login gave.
        if (step == FtpStep::Cwd && HostDirName.empty()) continue;
        if (step == FtpStep::Get &&
            !(previous == FtpStep::Rest && statusCode_ == 350 && ResumeAt >= 0)) {
            ResumeAt = 0;
        }
        if (step == FtpStep::Quit) {
            // The request reports the reply of its last real step, not QUIT's.
            savedResponse_ = lastResponse_;
            savedStatus_ = statusCode_;
        }
        currentStep_ = step;
        misuseReported_ = false;
        // Misuse can show as an exception or only as the flag. Both ways end the sequence, and the
        // exception still goes on to the caller.
        try {
            RunStep(step);
        } catch (const FtpException&) {
            if (misuseReported_) EndSequenceAfterMisuse(firstStep);
            throw;
        }
        if (misuseReported_) EndSequenceAfterMisuse(firstStep);
        return;
    }
    continueSequence_ = false;
    requestDone_ = false;
    FinishRequest(finalResult_);
}

// A step that cannot start was reported as misuse. When it was the first step the
// request never started; otherwise it ends now instead of hanging without a command.
void TCustomFtpClient::EndSequenceAfterMisuse(bool firstStep) {
    continueSequence_ = false;
    // For the first step the caller learns of the misuse directly, so the request is marked done
    // without a completion.
    if (firstStep) {
        inSequence_ = false;
        savedStatus_ = -1;
        requestDone_ = true;
        return;
    }
    misuseReported_ = false; // handled here, not again by the frames below
    // The steps before this one did run, so the request needs a completion; it carries the
    // reported misuse as a 500 reply.
    errorMessage_ = "500 " + lastMisuse_;
    requestDone_ = false;
    FinishRequest(500);
}

// Transfers go to the StepAsync methods, since GetAsync, PutAsync and their like start whole
// sequences of their own. Each call only begins its step; the outcome arrives later, or at once
// when there is nothing to send.
void TCustomFtpClient::RunStep(FtpStep step) {
    switch (step) {
    case FtpStep::Open:
        OpenAsync();
        break;
    case FtpStep::User:
        UserAsync();
        break;
    case FtpStep::Pass:
        PassAsync();
        break;
    case FtpStep::Cwd:
        CwdAsync();
        break;
    case FtpStep::Size:
        SizeAsync();
        break;
    case FtpStep::Mkd:
        MkdAsync();
        break;
    case FtpStep::Rmd:
        RmdAsync();
        break;
    case FtpStep::RenFrom:
        RenFromAsync();
        break;
    case FtpStep::RenTo:
        RenToAsync();
        break;
    case FtpStep::Get:
        GetStepAsync();
        break;
    case FtpStep::Dir:
        DirStepAsync();
        break;
    case FtpStep::Quit:
        QuitAsync();
        break;
    case FtpStep::Syst:
        SystAsync();
        break;
    case FtpStep::Dele:
        DeleAsync();
        break;
    case FtpStep::Pwd:
        PwdAsync();
        break;
    case FtpStep::Quote:
        QuoteAsync();
        break;
    case FtpStep::Put:
        PutStepAsync();
        break;
    case FtpStep::TypeSet:
        TypeSetAsync();
        break;
    case FtpStep::Rest:
        RestAsync();
        break;
    case FtpStep::CDup:
        CDupAsync();
        break;
    case FtpStep::Ls:
        LsStepAsync();
        break;
    case FtpStep::Append:
        AppendStepAsync();
        break;
    case FtpStep::Port:
        PortAsync();
        break;
    case FtpStep::Abor:
        AborAsync();
        break;
    case FtpStep::None:
        break;
    }
}

using S = FtpStep;
using R = TFtpRequest;

// Has no Quit, so the connection stays open for the requests that do not contain Open.
void TCustomFtpClient::ConnectAsync() {
    StartSequence(R::ftpReqConnect, {S::Open, S::User, S::Pass});
}

// A complete session from login to QUIT, so it must start without a connection.
void TCustomFtpClient::ReceiveAsync() {
    StartSequence(R::ftpReqReceive,
                  {S::Open, S::User, S::Pass, S::Cwd, S::TypeSet, S::Port, S::Get, S::Quit});
}

// Needs an existing connection; without one the Port step reports misuse and nothing is sent.
void TCustomFtpClient::DirAsync() {
    StartSequence(R::ftpReqDir, {S::Port, S::Dir});
}
void TCustomFtpClient::LsAsync() {
    StartSequence(R::ftpReqLs, {S::Port, S::Ls});
}
void TCustomFtpClient::GetAsync() {
    StartSequence(R::ftpReqGet, {S::Port, S::Get});
}

// The whole-session form of DirAsync, adding login, change of directory and QUIT. No type is set
// before the listing.
void TCustomFtpClient::DirectoryAsync() {
    StartSequence(R::ftpReqDirectory,
                  {S::Open, S::User, S::Pass, S::Cwd, S::Port, S::Dir, S::Quit});
}

void TCustomFtpClient::ListAsync() {
    StartSequence(R::ftpReqList, {S::Open, S::User, S::Pass, S::Cwd, S::Port, S::Ls, S::Quit});
}

void TCustomFtpClient::SystemAsync() {
    StartSequence(R::ftpReqSystem, {S::Open, S::User, S::Pass, S::Syst, S::Quit});
}

void TCustomFtpClient::FileSizeAsync() {
    StartSequence(R::ftpReqSize, {S::Open, S::User, S::Pass, S::Cwd, S::Size, S::Quit});
}

void TCustomFtpClient::PutAsync() {
    StartSequence(R::ftpReqPut, {S::Port, S::Put});
}
void TCustomFtpClient::AppendAsync() {
    StartSequence(R::ftpReqAppend, {S::Port, S::Append});
}

// The table puts RenFrom directly before RenTo, as the protocol demands: the server relates the
// new name to the command just before it.
void TCustomFtpClient::RenameAsync() {
    StartSequence(R::ftpReqRename,
                  {S::Open, S::User, S::Pass, S::Cwd, S::RenFrom, S::RenTo, S::Quit});
}

void TCustomFtpClient::RenAsync() {
    StartSequence(R::ftpReqRen, {S::RenFrom, S::RenTo});
}

void TCustomFtpClient::DeleteAsync() {
    StartSequence(R::ftpReqDelete, {S::Open, S::User, S::Pass, S::Cwd, S::Dele, S::Quit});
}

void TCustomFtpClient::MkdirAsync() {
    StartSequence(R::ftpReqMkdir, {S::Open, S::User, S::Pass, S::Cwd, S::Mkd, S::Quit});
}

void TCustomFtpClient::RmdirAsync() {
    StartSequence(R::ftpReqRmdir, {S::Open, S::User, S::Pass, S::Cwd, S::Rmd, S::Quit});
}

void TCustomFtpClient::DoQuoteAsync() {
    StartSequence(R::ftpReqDoQuote, {S::Open, S::User, S::Pass, S::Cwd, S::Quote, S::Quit});
}

void TCustomFtpClient::TransmitAsync() {
    StartSequence(R::ftpReqTransmit,
                  {S::Open, S::User, S::Pass, S::Cwd, S::TypeSet, S::Port, S::Put, S::Quit});
}

// Uses the same request type as TransmitAsync, so a handler cannot tell the two apart by the type
// alone.
void TCustomFtpClient::AppendFileAsync() {
    StartSequence(R::ftpReqTransmit,
                  {S::Open, S::User, S::Pass, S::Cwd, S::TypeSet, S::Port, S::Append, S::Quit});
}

// The Rest step takes the offset from the size of the local file, unless the option against
// automatic resuming is set.
void TCustomFtpClient::RestGetAsync() {
    StartSequence(R::ftpReqRestGet, {S::Port, S::Rest, S::Get});
}

void TCustomFtpClient::RestartGetAsync() {
    StartSequence(R::ftpReqRestartGet, {S::Open, S::User, S::Pass, S::Cwd, S::TypeSet, S::Rest,
                                        S::Port, S::Get, S::Quit});
}

// The caller must set ResumeAt beforehand: for the two restarted uploads RestAsync never derives
// it from the local file.
void TCustomFtpClient::RestPutAsync() {
    StartSequence(R::ftpReqRestPut, {S::Port, S::Rest, S::Put});
}

void TCustomFtpClient::RestartPutAsync() {
    StartSequence(R::ftpReqRestartPut, {S::Open, S::User, S::Pass, S::Cwd, S::TypeSet, S::Rest,
                                        S::Port, S::Put, S::Quit});
}

} // namespace qm
