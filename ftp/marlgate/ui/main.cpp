// Marlgate, the FTP client.
#include "ftp/marlgate/DirectoryForm.h"
#include "ftp/marlgate/ui/FrmFtp.h"
#include "ftp/marlgate/ui/FrmFtpStatus.h"
#include "platform/ProgramFolder.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("FTP Client");

    std::vector<std::string> arguments;
    arguments.push_back(qm::platform::ProgramFile().string());
    const QStringList given = QApplication::arguments();
    for (qsizetype i = 1; i < given.size(); ++i) arguments.push_back(given[i].toStdString());

    qm::marlgate::TfrmFTPStatus status;
    qm::marlgate::TDirectoryForm directory;
    qm::marlgate::TfrmFTP window(qm::platform::ProgramFile(), std::move(arguments), &status,
                                 &directory);
    if (window.TerminateRequested()) return 0;
    window.show();
    return QApplication::exec();
}
