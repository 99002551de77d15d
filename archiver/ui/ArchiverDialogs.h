#pragma once
// The archiver's small windows and the answers to its components' events, on the main
// window: the window's status bar serves the handlers, its Test, Edit Comment and
// UUEncode commands open the dialogs.
#include "archiver/EngineHandlers.h"
#include "archiver/ui/EditComments.h"
#include "archiver/ui/ErrorMessages.h"
#include "archiver/ui/FindIt.h"
#include "archiver/ui/OverwriteDialog.h"
#include "archiver/ui/QtPrompts.h"
#include "archiver/ui/RunFile.h"
#include "archiver/ui/TestArchive.h"
#include "archiver/ui/UUEncodeDialog.h"

#include <QObject>
#include <QTimer>

namespace qm {

class TfrmVornZipMain;

// The context's components answer through these dialogs: no command may run on them
// once the window is gone.
class TArchiverDialogs : public QObject, public TArchiverStatus {
public:
    TArchiverDialogs(TfrmVornZipMain& window, ArchiverContext& context);

    void BitBtn6Click();
    void mnuEditComment1Click();
    void mnuUUEncode1Click();

    // TArchiverStatus
    void SetProgress(int byFile, int byArchive) override;
    void StartProgress() override;
    void SimpleText(const QString& text) override;
    void ApplicationBusy() override;
    void ApplicationWaiting() override;
    void ClearList() override;
    void DisplayTotals() override;
    QString FitName(const QString& name) override;

    TfrmOverwrite frmOverwrite;
    TQtPrompts Prompts;
    TEngineHandlers Handlers;
    TfrmErrorMsgs frmErrorMsgs;
    TfrmUUEncode frmUUEncode;
    TfrmRunFile frmRunFile;
    TfrmTestArchive frmTestArchive;
    TfrmEditComments frmEditComments;
    TfrmFindIt frmFindIt;

private:
    // The stored name of the archive list's focused row when rows are selected.
    QString SelectedEntry() const;
    // Brings the error window to the front once no command runs and no dialog is open.
    void ShowErrorsWhenIdle();

    TfrmVornZipMain& window_;
    ArchiverContext& context_;
    QTimer errorsShown_;
};

} // namespace qm
