// Opens the main window on the folder given as the first argument, selects its first
// file, opens the shell context menu over it and then the properties window, and saves
// a picture of the whole screen into the file given as the second.
// A developer tool for looking at the shell browser under Xvfb.
#include "archiver/tests/ScreenWindow.h"
#include "archiver/ui/ShellBrowser.h"
#include "archiver/ui/ShellPropertiesDialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileSystemModel>
#include <QMenu>
#include <QScreen>
#include <QTreeView>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        std::fputs("usage: bellcrate_shell_screen FOLDER PICTURE\n", stderr);
        return 2;
    }
    qm::ArchiverContext context;
    const auto shown = qm::screen::OpenMainWindow(context, args[0], 500);
    if (!shown) return 1;
    qm::TfrmVornZipMain& window = *shown;
    QTreeView& list = window.StShellListView1();
    auto* files = static_cast<QFileSystemModel*>(list.model());
    const QString first = QDir(args[0]).entryInfoList(QDir::Files, QDir::Name).value(0).filePath();
    const QModelIndex index = files->index(first);
    const QPoint at = list.visualRect(index).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    window.activateWindow();
    list.setFocus();
    window.Command("btnProperties")->trigger();
    QTest::qWait(200);
    if (qm::TfrmShellProperties* properties = window.ShellBrowser().PropertiesWindow())
        properties->move(window.frameGeometry().right() + 10, 0);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.viewport(), &request);
    QTest::qWait(500);
    return window.screen()->grabWindow(0).save(args[1]) ? 0 : 1;
}
