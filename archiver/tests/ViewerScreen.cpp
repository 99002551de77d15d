// Opens the main window on a file's folder, shows the file in the viewer as a click in
// the file list does, highlights the optional phrase and saves a picture of the window.
// A developer tool for looking at the viewer under Xvfb.
#include "archiver/tests/ScreenWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2 && args.size() != 3) {
        std::fputs("usage: viewer_screen FILE PICTURE [PHRASE]\n", stderr);
        return 2;
    }
    qm::ArchiverContext context;
    const auto shown = qm::screen::OpenMainWindow(context, QFileInfo(args[0]).absolutePath(), 300);
    if (!shown) return 1;
    qm::TfrmVornZipMain& window = *shown;
    window.OpenShellItem(QFileInfo(args[0]).absoluteFilePath());
    if (args.size() == 3) {
        QLineEdit& search = window.PanelView().SearchText();
        QTest::keyClicks(&search, args[2]);
        QTest::keyClick(&search, Qt::Key_Return);
    }
    QTest::qWait(300);
    return window.grab().save(args[1]) ? 0 : 1;
}
