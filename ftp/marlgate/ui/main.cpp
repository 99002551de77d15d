// Marlgate, the FTP client.
#include "ftp/marlgate/ui/FrmFtp.h"
#include "ftp/marlgate/ui/FrmFtpStatus.h"
#include "platform/ProgramFolder.h"
#include "platform/ui/StopSignals.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("FTP Client");
    // A stop from the session closes the window as its close box does, so the site
    // changes are saved; set up first, a stop that comes early waits for the loop.
    qm::marlgate::TfrmFTP* shown = nullptr;
    qm::platform::TStopSignals stop([&shown] {
        if (shown) {
            shown->StopFromSession();
        } else {
            QApplication::quit();
        }
    });

    std::vector<std::string> arguments;
    arguments.push_back(qm::platform::ProgramFile().string());
    const QStringList given = QApplication::arguments();
    for (qsizetype i = 1; i < given.size(); ++i) arguments.push_back(given[i].toStdString());

    qm::marlgate::TfrmFTPStatus status;
    qm::marlgate::TfrmFTP window(qm::platform::ProgramFile(), std::move(arguments), &status);
    if (window.TerminateRequested()) return 0;
    window.show();
    shown = &window;
    const int code = QApplication::exec();
    shown = nullptr;
    return code;
}
