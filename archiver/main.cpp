#include "archive/formats/ArchiveFormatList.h"
#include "archiver/ArchiverContext.h"
#include "archiver/ui/MainWindow.h"
#include "archiver/ui/QtEventPump.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    qm::RegisterArchiveFormats();
    qm::ArchiverContext context;
    qm::QtEventPump pump;
    context.ZipLister1.Pump = &pump;
    qm::TfrmVornZipMain window(context, app.arguments().mid(1));
    window.show();
    return app.exec();
}
