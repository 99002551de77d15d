#pragma once
// A shown main window over an archive, with the archive commands' messages and
// questions recorded, and the dialogs those commands open driven by real input.
#include "archive/formats/ArchiveFormatList.h"
#include "archiver/tests/ModalWatchdog.h"
#include "archiver/tests/WindowDriver.h"
#include "archiver/ui/AddFilesDialog.h"
#include "archiver/ui/ArchiveCommands.h"
#include "archiver/ui/ExtractDialog.h"
#include "archiver/ui/MainWindow.h"
#include "platform/Trash.h"
#include "platform/testing/TestSupport.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::testing {

namespace fs = std::filesystem;

// The desktop trash, as the program installs it.
class DesktopTrash : public platform::Trash {
public:
    bool MoveToTrash(const std::string& fileName) override {
        return QFile::moveToTrash(QString::fromStdString(fileName));
    }
};

inline QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Every file under root (relative names) with its bytes.
std::map<std::string, std::string> FilesUnder(const fs::path& root);

// Makes archive (its type by the tool) holding the named files of folder; false
// when the tool failed.
bool MakeWithPeer(const std::string& tool, const fs::path& folder, const fs::path& archive,
                  const std::vector<std::string>& names);
// Extracts archive with the type's peer into a fresh folder: its files.
std::map<std::string, std::string> PeerExtract(const std::string& tool, const fs::path& archive,
                                               const fs::path& into);

// A click on a radio button's indicator.
void ClickRadio(QRadioButton* radio);

class CommandsTest : public ::testing::Test {
protected:
    CommandsTest();
    ~CommandsTest() override;

    // Shows the window with argument on its command line, the commands' messages and
    // questions recorded.
    void ShowWindow(const fs::path& argument);
    // Shows the window with archive on its command line, once its file list has
    // selected the archive.
    void Open(const fs::path& archive);
    TfrmVornZipMain& Window() { return *window_; }
    TArchiveCommands& Commands() { return *commands_; }
    TZipView& View() { return window_->ZipView1(); }
    // The "Error #" column of the error window's rows, newest first.
    std::vector<int> ErrorCodes();
    // The stored name the list shows for row, with '/' between folders.
    QString ShownName(int row);
    // The row whose stored name is name; -1 when none.
    int RowOf(const QString& name);
    QStringList RowNames();
    // Clicks the named rows (Ctrl for all but the first).
    void SelectRows(const QStringList& names);
    // Makes the window active again.
    void Activate();
    // A real shortcut key on the archive list.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier);

    // Answers the next extract dialog: the target typed into "Extract &To:", the files
    // choice clicked, then "&Extract".
    void AnswerExtract(const fs::path& folder, bool allFiles);
    // Answers the next add-files dialog: currentDir typed, the switch clicked, each mask
    // typed and entered, then "&OK".
    void AnswerAddFiles(const fs::path& currentDir, const QStringList& masks,
                        const QString& switchCaption = "swAdd",
                        const std::function<void(TfrmAddFiles&)>& more = {});
    // The next "New Archive..." names name (the file chooser itself is not driven).
    void AnswerNewName(const fs::path& name);

    TempDir dir_;
    ScopedXdgDirs xdg_;
    // Owns the test's pending dialog answers.
    QObject scope_;
    ModalWatchdog watchdog_;
    DesktopTrash trash_;
    QStringList messages_;
    QStringList questions_;
    std::deque<bool> answers_;
    std::unique_ptr<ArchiverContext> context_;
    std::unique_ptr<TfrmVornZipMain> window_;
    TArchiveCommands* commands_ = nullptr;
};

} // namespace qm::testing
