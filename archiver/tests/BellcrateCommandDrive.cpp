// Runs one archive command through the main window, offscreen, for the benchmarks:
//   bellcrate_command_drive extract ARCHIVE FOLDER
// opens ARCHIVE, answers the extract dialog with FOLDER and "&All Files", and prints
// the command's result message. Exit 0 when it reported extracted files.
#include "archive/formats/ArchiveFormatList.h"
#include "archiver/ui/ArchiveCommands.h"
#include "archiver/ui/ExtractDialog.h"
#include "archiver/ui/MainWindow.h"
#include "archiver/ui/QtEventPump.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 3 || args[0] != "extract") {
        std::fputs("usage: bellcrate_command_drive extract ARCHIVE FOLDER\n", stderr);
        return 2;
    }
    qm::RegisterArchiveFormats();
    qm::ArchiverContext context;
    qm::QtEventPump pump;
    context.ZipLister1.Pump = &pump;
    qm::TfrmVornZipMain window(context, {args[1]});
    window.show();
    auto& commands =
        *static_cast<qm::TArchiveCommands*>(window.findChild<QObject*>("ArchiveCommands"));
    QString result;
    commands.ShowMessage = [&result](const QString& text) { result = text; };
    qm::TfrmExtract& dialog = commands.ExtractDialog();
    QTimer::singleShot(0, &dialog, [&dialog, folder = args[2]] {
        dialog.Edit1().setText(folder);
        dialog.findChild<QRadioButton*>("rbAllFiles")->setChecked(true);
        dialog.BitBtn1Click();
    });
    window.Command("mnuExtract1")->trigger();
    std::printf("%s\n", qPrintable(result));
    return result.startsWith("Files Extracted: ") && result != "Files Extracted: 0" ? 0 : 1;
}
