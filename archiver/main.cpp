#include "archive/formats/ArchiveFormatList.h"
#include "archiver/ArchiverContext.h"
#include "archiver/ui/MainWindow.h"
#include "archiver/ui/QtEventPump.h"
#include "platform/ui/StopSignals.h"
#include "platform/DesktopTrash.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    qm::RegisterArchiveFormats();
    qm::platform::DesktopTrash trash;
    qm::platform::InstalledTrash() = &trash;
    qm::QtEventPump pump;
    qm::TfrmVornZipMain* shown = nullptr;
    // Set up first: a stop that comes early waits until the event loop runs.
    qm::platform::TStopSignals stop([&shown] {
        if (shown) shown->close();
    });
    int code = 0;
    {
        // The context removes its preview folder when it ends, after the window.
        qm::ArchiverContext context;
        for (qm::TZipCommon* component : context.All())
            component->Pump = &pump;
        qm::TfrmVornZipMain window(context, app.arguments().mid(1));
        shown = &window;
        window.show();
        code = app.exec();
        shown = nullptr;
    }
    qm::platform::InstalledTrash() = nullptr;
    return code;
}
