// Opens the main window on the archive given as the first argument, shows each of the
// seven small dialogs in a typical state and saves a picture of each into the folder
// given as the second. A developer tool for looking at the dialogs under Xvfb.
#include "archiver/tests/ScreenWindow.h"
#include "archiver/ui/ArchiverDialogs.h"

#include <QApplication>

#include <cstdio>

namespace {

bool Save(QWidget& dialog, const QString& file) {
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) return false;
    QTest::qWait(300);
    const bool saved = dialog.grab().save(file);
    dialog.hide();
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        std::fputs("usage: bellcrate_dialogs_screen ARCHIVE FOLDER\n", stderr);
        return 2;
    }
    qm::ArchiverContext context;
    const auto shown = qm::screen::OpenMainWindow(context, args[0], 0);
    if (!shown) return 1;
    qm::TfrmVornZipMain& window = *shown;
    qm::screen::ClickArchiveRow(window.ZipView1(), 1);
    qm::TArchiverDialogs& dialogs = window.Dialogs();
    const QString folder = args[1] + '/';
    bool saved = true;

    dialogs.frmOverwrite.Edit1->setText(context.ArchiveFile() + ".txt");
    saved &= Save(dialogs.frmOverwrite, folder + "overwrite.png");
    saved &= Save(dialogs.frmUUEncode, folder + "uuencode.png");
    bool extract = true;
    dialogs.Handlers.UnZIP1End(context.UnZIP1, "docs/readme.txt", false);
    dialogs.Handlers.UnZIP1Begin(context.UnZIP1, "x", 1, extract);
    dialogs.Handlers.ZipLister1Error(context.Zip1, "notes.txt", "disk full", "0", 25160);
    saved &= Save(dialogs.frmErrorMsgs, folder + "errors.png");
    dialogs.frmRunFile.Edit2->setText(QStringLiteral("--view \"two words\""));
    saved &= Save(dialogs.frmRunFile, folder + "runfile.png");
    dialogs.frmEditComments.show();
    saved &= Save(dialogs.frmEditComments, folder + "comments.png");
    dialogs.frmEditComments.reject();
    dialogs.frmTestArchive.show();
    QTest::mouseClick(dialogs.frmTestArchive.btnOK, Qt::LeftButton);
    saved &= Save(dialogs.frmTestArchive, folder + "test.png");
    dialogs.frmFindIt.FindText->setText(QStringLiteral("needle"));
    saved &= Save(dialogs.frmFindIt, folder + "find.png");
    return saved ? 0 : 1;
}
