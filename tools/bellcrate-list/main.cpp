// Opens the archiver's main window offscreen on an archive as the program does (listed
// when the window shows, events pumped during the listing), clicks the "Filename"
// header, prints "rows", the number of rows and the first and last names, and exits.
#include "archive/formats/ArchiveFormatList.h"
#include "archive/view/ZipView.h"
#include "archiver/ui/MainWindow.h"
#include "archiver/ui/QtEventPump.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1) {
        std::fputs("usage: bellcrate-list ARCHIVE\n", stderr);
        return 2;
    }
    qm::RegisterArchiveFormats();
    qm::ArchiverContext context;
    qm::QtEventPump pump;
    context.ZipLister1.Pump = &pump;
    qm::TfrmVornZipMain window(context, args);
    window.show();
    qm::TZipView& view = window.ZipView1();
    QTest::mouseClick(view.Header().viewport(), Qt::LeftButton, {},
                      QPoint(view.Header().sectionViewportPosition(0) + 5, 5));
    const int rows = view.RowCount();
    std::printf("rows\t%d\t%s\t%s\n", rows, qPrintable(view.CellText(0, 0)),
                qPrintable(view.CellText(rows - 1, 0)));
    return rows > 0 ? 0 : 1;
}
