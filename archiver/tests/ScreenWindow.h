#pragma once
// The start the screenshot tools share: the main window opened as the program opens it.
#include "archive/formats/ArchiveFormatList.h"
#include "archive/view/ZipView.h"
#include "archiver/ui/MainWindow.h"

#include <QTest>

#include <memory>

namespace qm::screen {

// The main window on `start` (an archive, a file or a folder) at the screen's corner,
// shown, exposed and given `settleMs` to list; null when no display shows it.
inline std::unique_ptr<TfrmVornZipMain> OpenMainWindow(ArchiverContext& context,
                                                       const QString& start, int settleMs) {
    RegisterArchiveFormats();
    auto window = std::make_unique<TfrmVornZipMain>(context, QStringList{start});
    window->move(0, 0);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
    QTest::qWait(settleMs);
    return window;
}

// Clicks the name of the archive list's row `row`, as a user selects it.
inline void ClickArchiveRow(TZipView& view, int row) {
    const QRect rect = view.ListBox().visualRect(view.ListBox().model()->index(row, 0));
    QTest::mouseClick(view.ListBox().viewport(), Qt::LeftButton, {}, QPoint(20, rect.center().y()));
}

} // namespace qm::screen
