#pragma once
// The main window shown offscreen over a context of its own, with a registry of its
// own (the window keeps its placement there).
#include "archive/formats/ArchiveFormatList.h"
#include "archive/view/ZipView.h"
#include "archiver/tests/WindowDriver.h"
#include "archiver/ui/MainWindow.h"
#include "common/tests/QtTestApplication.h"
#include "platform/testing/TestSupport.h"

#include <QDialog>
#include <QDir>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <ostream>

// Texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::testing {

struct ScopedRegistry {
    TempDir dir;
    ScopedEnv registry{"QUILLMARK_REGISTRY", (dir / "registry.reg").string()};
};

// Listing an archive makes its folder the current one: restored afterwards, since the
// test's folders go.
struct ScopedCurrentFolder {
    ScopedCurrentFolder() : saved(QDir::currentPath()) {}
    ~ScopedCurrentFolder() { QDir::setCurrent(saved); }
    QString saved;
};

struct ShownWindow {
    explicit ShownWindow(const QStringList& arguments) : window(context, arguments) {
        RegisterArchiveFormats();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // A file named on the command line is opened again once the file list has
        // found it: the test goes on after that.
        const QFileInfo start(arguments.value(0));
        if (start.isFile()) {
            QTreeView& list = window.StShellListView1();
            auto* model = static_cast<QFileSystemModel*>(list.model());
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return model->filePath(list.currentIndex()) == start.absoluteFilePath(); },
                kPatienceMs));
        }
    }
    ScopedCurrentFolder folder;
    ScopedRegistry registry;
    ArchiverContext context;
    TfrmVornZipMain window;
};

// Closes (rejects) every modal dialog that opens while it lives, keeping its title and,
// for a message box, its text: a question the engine's handlers ask about a damaged
// archive is answered "no" instead of waiting for a user.
struct ModalCloser {
    ModalCloser() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            auto* box = qobject_cast<QMessageBox*>(dialog);
            closed << dialog->windowTitle() + (box ? ": " + box->text() : QString());
            dialog->reject();
        });
        timer.start(20);
    }
    QStringList closed;
    QTimer timer;
};

// The row whose name cell is name; -1 when none.
inline int RowNamed(TZipView& view, const QString& name) {
    for (int row = 0; row < view.RowCount(); ++row)
        if (view.CellText(row, 0) == name) return row;
    return -1;
}

inline QString Str(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace qm::testing
