// Runs one archive command through the main window, offscreen, for the benchmarks:
//   bellcrate_command_drive extract ARCHIVE FOLDER
//     answers the extract dialog with FOLDER and "&All Files" and prints the result
//     message; exit 0 when it reported extracted files;
//   bellcrate_command_drive test ARCHIVE
//     starts the test window's test and prints its verdict lines; exit 0 when every
//     line passed.
#include "archive/formats/ArchiveFormatList.h"
#include "archiver/ui/ArchiveCommands.h"
#include "archiver/ui/ArchiverDialogs.h"
#include "archiver/ui/ExtractDialog.h"
#include "archiver/ui/MainWindow.h"
#include "archiver/ui/QtEventPump.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>

namespace {

int Extract(qm::TfrmVornZipMain& window, const QString& folder) {
    auto& commands =
        *static_cast<qm::TArchiveCommands*>(window.findChild<QObject*>("ArchiveCommands"));
    QString result;
    commands.ShowMessage = [&result](const QString& text) { result = text; };
    qm::TfrmExtract& dialog = commands.ExtractDialog();
    QTimer::singleShot(0, &dialog, [&dialog, folder] {
        dialog.Edit1().setText(folder);
        dialog.findChild<QRadioButton*>("rbAllFiles")->setChecked(true);
        dialog.BitBtn1Click();
    });
    window.Command("mnuExtract1")->trigger();
    std::printf("%s\n", qPrintable(result));
    return result.startsWith("Files Extracted: ") && result != "Files Extracted: 0" ? 0 : 1;
}

int Test(qm::TfrmVornZipMain& window) {
    qm::TfrmTestArchive& dialog = window.Dialogs().frmTestArchive;
    QString lines;
    QTimer::singleShot(0, &dialog, [&dialog, &lines] {
        dialog.btnOK->click();
        lines = dialog.Memo1->toPlainText();
        dialog.reject();
    });
    window.Command("mnuTestArchive1")->trigger();
    std::printf("%s\n", qPrintable(lines));
    const QStringList verdicts = lines.split('\n', Qt::SkipEmptyParts);
    const bool passed = !verdicts.isEmpty() &&
                        std::all_of(verdicts.begin(), verdicts.end(),
                                    [](const QString& line) { return line.endsWith(" ...Ok"); });
    return passed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool extract = args.size() == 3 && args[0] == "extract";
    if (!extract && !(args.size() == 2 && args[0] == "test")) {
        std::fputs("usage: bellcrate_command_drive extract ARCHIVE FOLDER | test ARCHIVE\n",
                   stderr);
        return 2;
    }
    qm::RegisterArchiveFormats();
    qm::ArchiverContext context;
    qm::QtEventPump pump;
    context.ZipLister1.Pump = &pump;
    qm::TfrmVornZipMain window(context, {args[1]});
    window.show();
    return extract ? Extract(window, args[2]) : Test(window);
}
