// Shows an archive's listing in the archive list control, with the archiver's rows. With
// --screenshot FILE it selects the second row, points at the last row's name, saves a picture of
// the window and exits. With --sort COLUMN it fills the list, sorts it by that column as a header
// click does, prints the number of rows and the first row's cell of that column, and exits.
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/view/ZipView.h"
#include "archiver/ArchiveRowStore.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    using namespace qm;
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString screenshot;
    if (const int at = static_cast<int>(args.indexOf("--screenshot")); at >= 0 && at + 1 < args.size()) {
        screenshot = args.takeAt(at + 1);
        args.removeAt(at);
    }
    int sortColumn = -1;
    if (const int at = static_cast<int>(args.indexOf("--sort")); at >= 0 && at + 1 < args.size()) {
        sortColumn = args.takeAt(at + 1).toInt();
        args.removeAt(at);
    }
    if (args.size() != 1) {
        std::fputs("usage: arcview [--screenshot FILE | --sort COLUMN] ARCHIVE\n", stderr);
        return 2;
    }
    RegisterArchiveFormats();
    TArchiveRows rows;
    TZipView view(rows);
    view.setWindowTitle(args[0]);
    view.OnHeaderClick = [](TZipView& sender, int) { sender.Sort(); };
    TZipLister lister;
    lister.OnRead = [&](TZipCommon& entry, std::int64_t offset, int) {
        rows.Add(ArchiveRow(entry, offset));
    };
    lister.FileSpec = {"*"};

    lister.SetArchiveFile(args[0].toStdString());
    if (lister.ArchiveFile().empty() || !lister.Activate()) {
        std::fprintf(stderr, "arcview: cannot list %s\n", qPrintable(args[0]));
        return 1;
    }
    view.resize(760, 320);
    view.show();
    if (sortColumn >= 0) {
        view.HeaderSectionClick(sortColumn);
        QString first;
        view.GetCellText(0, sortColumn, first);
        std::printf("rows\t%d\t%s\n", view.RowCount(), qPrintable(first));
        return 0;
    }
    if (screenshot.isEmpty()) return app.exec();

    QTimer::singleShot(300, [&] {
        QWidget* list = view.ListBox().viewport();
        const QRect second = view.ListBox().visualRect(view.ListBox().model()->index(1, 0));
        QTest::mouseClick(list, Qt::LeftButton, {}, second.center());
        const int last = view.RowCount() - 1;
        const QRect lastRow = view.ListBox().visualRect(view.ListBox().model()->index(last, 0));
        QTest::mouseMove(list, QPoint(view.SectionWidth(0) / 2, lastRow.center().y()));
        QTest::qWait(100);
        const bool saved = view.window()->grab().save(screenshot);
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
