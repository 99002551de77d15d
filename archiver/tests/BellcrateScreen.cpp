// Opens the main window on the archive given as the first argument, clicks the second
// row's name and saves a picture of the window into the file given as the second.
// A developer tool for looking at the window under Xvfb.
#include "archive/formats/ArchiveFormatList.h"
#include "archive/view/ZipView.h"
#include "archiver/ui/MainWindow.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        std::fputs("usage: bellcrate_screen ARCHIVE PICTURE\n", stderr);
        return 2;
    }
    qm::RegisterArchiveFormats();
    qm::ArchiverContext context;
    qm::TfrmVornZipMain window(context, {args[0]});
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    QTest::qWait(500);
    qm::TZipView& view = window.ZipView1();
    const QRect second = view.ListBox().visualRect(view.ListBox().model()->index(1, 0));
    QTest::mouseClick(view.ListBox().viewport(), Qt::LeftButton, {},
                      QPoint(20, second.center().y()));
    QTest::qWait(200);
    return window.grab().save(args[1]) ? 0 : 1;
}
