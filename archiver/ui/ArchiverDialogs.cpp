/*
 * Joins the main window's commands and the archive components' events to a set of dialogs that are
 * built once and live as long as this object. The constructor gives the handlers the prompts and
 * this object as their status target, and gives the dialogs callbacks that read the list's focused
 * row when they are called. Progress, status text and busy state are passed straight to the
 * window. An error becomes a row at once, but the window that lists it comes up later, from a
 * timer.
 */
#include "archiver/ui/ArchiverDialogs.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/EngineError.h"
#include "archive/core/UnBase.h"
#include "archive/view/ZipView.h"
#include "archiver/ArchiveRows.h"
#include "archiver/ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QStatusBar>

namespace qm {

// Members are built in the order the class declares them, so frmOverwrite must stay declared ahead
// of Prompts, and Prompts ahead of Handlers and the dialogs that take it. Handlers receives *this
// before window_ is bound, so its constructor must not call the status methods.
TArchiverDialogs::TArchiverDialogs(TfrmVornZipMain& window, ArchiverContext& context)
    : QObject(&window), frmOverwrite(&window), Prompts(&window, frmOverwrite),
      Handlers(context, Prompts, *this), frmErrorMsgs(&window),
      frmUUEncode(context, Prompts, &window), frmRunFile(context, &window),
      frmTestArchive(context, Handlers, Prompts, &window),
      frmEditComments(context, Prompts, &window), frmFindIt(&window), window_(window),
      context_(context) {
    Handlers.ErrorRows = [this](const QStringList& row) {
        frmErrorMsgs.AddRow(row);
        ShowErrorsWhenIdle();
    };
    WireArchiveComponents(context, Handlers);

    const auto selected = [this] { return SelectedEntry(); };
    frmTestArchive.SelectedEntry = selected;
    frmRunFile.SelectedEntry = selected;
    frmRunFile.OpenDialog = [this] { return QFileDialog::getOpenFileName(&frmRunFile); };
    // The comment editor needs only the focused row: unlike SelectedEntry, this gives a name even
    // when no row is selected.
    frmEditComments.FocusedEntry = [this] {
        TZipView& view = window_.ZipView1();
        const int row = view.GetItemIndex();
        return row < 0 ? QString() : StoredName(context_.Rows.Row(row));
    };
    frmUUEncode.OpenDialog = [this](const QString& title, const QString& start) {
        return QFileDialog::getOpenFileName(&frmUUEncode, title, start);
    };

    errorsShown_.setInterval(50);
    errorsShown_.setSingleShot(true);
    // The window comes to the front once no command runs and no dialog is open, so that
    // neither the main window nor a closing dialog's owner covers it.
    connect(&errorsShown_, &QTimer::timeout, this, [this] {
        // The timer is single-shot, so it is armed again while something is in the way, which
        // repeats the check every 50 ms. A modal dialog runs its own event loop, so timeouts still
        // arrive while it is open.
        if (context_.Busy() || QApplication::activeModalWidget()) {
            errorsShown_.start();
            return;
        }
        frmErrorMsgs.show();
        frmErrorMsgs.raise();
        frmErrorMsgs.activateWindow();
    });

    // Actions are looked up by object name and every match is connected. A name that matches
    // nothing connects nothing and gives no error, so renaming an action in the window silently
    // cuts off its command.
    const auto connectAll = [this](const char* name, void (TArchiverDialogs::*command)()) {
        for (QAction* action : window_.findChildren<QAction*>(QString::fromLatin1(name)))
            connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
    };
    for (const char* name : {"mnuTestArchive1", "mnuTestArchive2"})
        connectAll(name, &TArchiverDialogs::BitBtn6Click);
    for (const char* name : {"mnuEditComment1", "mnuEditComment2"})
        connectAll(name, &TArchiverDialogs::mnuEditComment1Click);
    connectAll("mnuUUEncode1", &TArchiverDialogs::mnuUUEncode1Click);
}

// With several rows selected the focused one decides: if rows 2, 3 and 5 are selected and 5 has
// the focus, the name of 5 is returned. The result is empty when nothing is selected or no row has
// the focus.
QString TArchiverDialogs::SelectedEntry() const {
    TZipView& view = window_.ZipView1();
    const int row = view.GetItemIndex();
    if (view.GetSelCount() == 0 || row < 0) return {};
    return StoredName(context_.Rows.Row(row));
}

// A running timer is left alone. Starting it again for each error would push the timeout back, and
// a steady stream of errors would keep the window away.
void TArchiverDialogs::ShowErrorsWhenIdle() {
    if (!errorsShown_.isActive()) errorsShown_.start();
}

void TArchiverDialogs::SetProgress(int byFile, int byArchive) {
    window_.progressBar1_->setValue(byFile);
    window_.progressBar2_->setValue(byArchive);
    window_.progressBar1_->update();
    window_.progressBar2_->update();
}

void TArchiverDialogs::StartProgress() {
    for (QProgressBar* bar : {window_.progressBar1_, window_.progressBar2_}) {
        bar->setValue(0);
        bar->show();
    }
}

void TArchiverDialogs::SimpleText(const QString& text) {
    window_.StatusBar1().showMessage(text);
    window_.StatusBar1().update();
}

void TArchiverDialogs::ApplicationBusy() {
    window_.ApplicationBusy();
}

void TArchiverDialogs::ApplicationWaiting() {
    window_.ApplicationWaiting();
}

void TArchiverDialogs::ClearList() {
    window_.ZipView1().Clear();
}

void TArchiverDialogs::DisplayTotals() {
    window_.DisplayTotals(0);
}

QString TArchiverDialogs::FitName(const QString& name) {
    const QFontMetrics metrics(window_.StatusBar1().font());
    // Lengths are measured in pixels in the status bar's own font, with 16 pixels kept free: a bar
    // 400 wide leaves 384 for the name.
    return MinimizeName(name, window_.StatusBar1().width() - 16, [&metrics](const QString& text) {
        return metrics.horizontalAdvance(text);
    });
}

void TArchiverDialogs::BitBtn6Click() {
    if (context_.Busy()) return;
    if (!IsArcValid(context_.ArcType())) {
        window_.ActionMenu()->menuAction()->setVisible(true);
        return;
    }
    // A type the tester cannot verify is refused here, from the popup menu as well as
    // where the item is greyed, before any dialog opens.
    if (!IsArcVerifyable(context_.ArcType())) {
        Prompts.Message(
            QString::fromStdString(std::string(MessageText(msgUnsupportedArchiveType))));
        return;
    }
    frmTestArchive.exec();
    // The dialog is closed by now, but its checker still describes the last test. Both conditions
    // must hold: the checker ended on a type that can be held, and the open archive is of a type
    // that holds one. Otherwise nothing was unpacked that needs a decision.
    TZipCheck& check = frmTestArchive.ZipCheck1;
    // The test unpacked the archive the open one holds (a gzip's tar) and went on into it.
    if (!ArcTypeHas(check.ArcType(), fcHeldArchive) ||
        !ArcTypeHas(context_.ArcType(), fcHoldsArchive))
        return;
    const QString tar = QString::fromStdString(check.ArchiveFile());
    const QString question =
        QStringLiteral("Form: frmMain (main)\rBitBtn6 OnClick Event\r\rFile: ") + tar + "\r\r" +
        "Display contents of the extracted tar archive?";
    if (Prompts.Ask(question, TButtons::YesNo) == TAnswer::Yes) {
        window_.DisplayFile(context_.RecentArchives.Items().value(0));
        window_.setWindowTitle(context_.ArchiveFile());
        return;
    }
    // Only the tar this test unpacked is deleted, with its folder, whatever the recent
    // list holds.
    EraseFile(tar.toStdString(), doFinal);
    // rmdir removes only an empty folder, so the tar has to be erased first, and a folder that
    // still holds other files stays.
    QDir().rmdir(QFileInfo(tar).absolutePath());
    context_.RecentArchives.Remove(tar);
}

void TArchiverDialogs::mnuEditComment1Click() {
    int result = QDialog::Rejected;
    {
        // The scope ends before the list is refreshed, so RefreshList does not run while the
        // editor's claim on Zip1 is still held. A scope that tests false means the editor is not
        // opened at all.
        TBusyScope busy(context_, context_.Zip1);
        if (!busy) return;
        result = frmEditComments.exec();
    }
    if (result == QDialog::Accepted) window_.RefreshList(context_.ArchiveFile());
}

void TArchiverDialogs::mnuUUEncode1Click() {
    // The window is modeless and may already be open behind others: show alone would then change
    // nothing, so it is also raised and activated.
    frmUUEncode.show();
    frmUUEncode.raise();
    frmUUEncode.activateWindow();
}

} // namespace qm
