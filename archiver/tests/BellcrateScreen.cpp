// Opens the main window on the archive given as the first argument, clicks the second
// row's name and saves a picture of the window into the file given as the second.
// With a third argument, "add" or "extract", the picture is of that command's dialog
// instead, as the command shows it (the dialog is then cancelled).
// A developer tool for looking at the windows under Xvfb.
#include "archiver/tests/ScreenWindow.h"
#include "archiver/ui/AddFilesDialog.h"
#include "archiver/ui/ArchiveCommands.h"
#include "archiver/ui/ExtractDialog.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2 || args.size() > 3) {
        std::fputs("usage: bellcrate_screen ARCHIVE PICTURE [add|extract]\n", stderr);
        return 2;
    }
    qm::ArchiverContext context;
    const auto shown = qm::screen::OpenMainWindow(context, args[0], 500);
    if (!shown) return 1;
    qm::TfrmVornZipMain& window = *shown;
    qm::screen::ClickArchiveRow(window.ZipView1(), 1);
    QTest::qWait(200);
    if (args.size() == 2) return window.grab().save(args[1]) ? 0 : 1;

    auto& commands =
        *static_cast<qm::TArchiveCommands*>(window.findChild<QObject*>("ArchiveCommands"));
    const bool add = args[2] == "add";
    QDialog* dialog = add ? static_cast<QDialog*>(&commands.AddFilesDialog())
                          : static_cast<QDialog*>(&commands.ExtractDialog());
    bool saved = false;
    QTimer::singleShot(800, dialog, [&] {
        saved = dialog->grab().save(args[1]);
        dialog->reject();
    });
    window.Command(add ? "mnuAddFiles1" : "mnuExtract1")->trigger();
    return saved ? 0 : 1;
}
