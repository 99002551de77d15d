// Shows an archive's listing in the archive list control, rows made as the archiver
// makes them. With --screenshot FILE it selects the second row, points at the last
// row's name, saves a picture of the window and exits. With --sort COLUMN it fills the
// list, sorts it by that column as a header click does, prints the number of rows and
// the first row's cell of that column, and exits.
#include "archive/core/DateTime.h"
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/view/ZipView.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {

using namespace qm;

QString DateText(TDateTime date) {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    const long minutes = std::lround((date - std::floor(date)) * 1440.0) % 1440;
    return QString::asprintf("%02d-%02d-%02d %02ld:%02ld", month, day, year % 100, minutes / 60,
                             minutes % 60);
}

QStringList RowOf(TZipCommon& entry, std::int64_t offset) {
    const QString path = QString::fromStdString(entry.EntryFileName).replace('\\', '/');
    const int slash = static_cast<int>(path.lastIndexOf('/'));
    return {path.mid(slash + 1),
            DateText(entry.EntryDate),
            QString::number(entry.EntryPackedSize),
            QString::number(entry.EntryUnpackedSize),
            QString::number(entry.EntryRatio) + '%',
            QString::fromStdString(entry.EntryMethodName),
            QString::fromStdString(entry.GetAttrString(entry.EntryAttr, '-')),
            slash < 0 ? QString() : path.left(slash + 1),
            QString(),
            QString::asprintf("%08X", entry.EntryCrc),
            QString::number(offset),
            entry.EntryEncrypted ? QStringLiteral("Yes") : QStringLiteral("No"),
            QString::fromStdString(entry.EntryVolumeID),
            QString::fromStdString(entry.EntryComment)};
}

int SortKindOf(int column) {
    switch (column) {
    case 1: return skDateTime;
    case 2: case 3: case 10: return skInteger;
    default: return skText;
    }
}

} // namespace

int main(int argc, char** argv) {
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
    TZipView view;
    view.setWindowTitle(args[0]);
    view.OnHeaderClick = [](TZipView& sender, int section) {
        sender.SortKind = SortKindOf(section);
        sender.OnSortCompare = [](TZipView&, QString& item, QString&, int column) {
            if (column == 4) item.chop(1);
        };
        sender.Sort();
    };
    TZipLister lister;
    lister.OnRead = [&](TZipCommon& entry, std::int64_t offset, int) { view.AddRow(RowOf(entry, offset)); };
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
        std::printf("rows\t%d\t%s\n", view.GetItems().Count(), qPrintable(first));
        return 0;
    }
    if (screenshot.isEmpty()) return app.exec();

    QTimer::singleShot(300, [&] {
        QWidget* list = view.ListBox().viewport();
        const QRect second = view.ListBox().visualRect(view.ListBox().model()->index(1, 0));
        QTest::mouseClick(list, Qt::LeftButton, {}, second.center());
        const int last = view.GetItems().Count() - 1;
        const QRect lastRow = view.ListBox().visualRect(view.ListBox().model()->index(last, 0));
        QTest::mouseMove(list, QPoint(view.SectionWidth(0) / 2, lastRow.center().y()));
        QTest::qWait(100);
        const bool saved = view.window()->grab().save(screenshot);
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
