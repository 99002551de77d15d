/*
 * Supports the command tests with peer tools that make and unpack archives, and with a fixture
 * that drives the real main window by clicks and keys. ShowWindow builds a fresh context and
 * window and replaces the message and question hooks, so that texts are recorded and answers come
 * from a queue. Open adds the wait for the file list, after which rows can be selected by name and
 * keys sent. The Answer functions must be called before the command whose dialog or question they
 * answer, since they only arrange what happens later.
 */
#include "archiver/tests/CommandsSupport.h"

#include "archiver/ArchiveRows.h"
#include "archiver/ui/ArchiverDialogs.h"

#include <QTreeView>

namespace qm::testing {

// Two trees can be compared by comparing their maps, from relative path to content. Folders are
// not entered, so an empty one goes unnoticed, and a missing root gives an empty map.
std::map<std::string, std::string> FilesUnder(const fs::path& root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (!fs::exists(root, ec)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
    return files;
}

bool MakeWithPeer(const std::string& tool, const fs::path& folder, const fs::path& archive,
                  const std::vector<std::string>& names) {
    // The tool runs inside the folder so that the names are stored relative to it. The archive
    // path is resolved from there too and should therefore be absolute.
    std::vector<std::string> argv = {"env", "-C", folder.string()};
    if (tool == "zip")
        argv.insert(argv.end(), {"zip", "-qD", archive.string()});
    else if (tool == "tar")
        argv.insert(argv.end(), {"tar", "cf", archive.string()});
    else if (tool == "lha")
        argv.insert(argv.end(), {"lha", "aq", archive.string()});
    else if (tool == "arj")
        argv.insert(argv.end(), {"arj", "a", "-y", archive.string()});
    else if (tool == "gcab")
        argv.insert(argv.end(), {"gcab", "-c", "-z", archive.string()});
    else
        return false;
    argv.insert(argv.end(), names.begin(), names.end());
    // The exit code alone does not prove that the file was written under the expected name.
    return RunCommand(argv).exitCode == 0 && fs::exists(archive);
}

// Takes the same tool names as MakeWithPeer, though the program that unpacks may be another one:
// "zip" runs unzip and "gcab" runs cabextract. The target should start out empty, because whatever
// lies in it is returned as well.
std::map<std::string, std::string> PeerExtract(const std::string& tool, const fs::path& archive,
                                               const fs::path& into) {
    fs::create_directories(into);
    std::vector<std::string> argv = {"env", "-C", into.string()};
    if (tool == "zip")
        argv.insert(argv.end(), {"unzip", "-qo", archive.string()});
    else if (tool == "tar")
        argv.insert(argv.end(), {"tar", "xf", archive.string()});
    else if (tool == "lha")
        argv.insert(argv.end(), {"lhasa", "xq", archive.string()});
    else if (tool == "arj")
        argv.insert(argv.end(), {"arj", "x", "-y", archive.string()});
    else if (tool == "gcab")
        argv.insert(argv.end(), {"cabextract", "-q", archive.string()});
    const CommandResult run = RunCommand(argv);
    EXPECT_EQ(run.exitCode, 0) << tool << " " << archive;
    return FilesUnder(into);
}

CommandsTest::CommandsTest() : xdg_(dir_ / "xdg") {
    RegisterArchiveFormats();
    fs::create_directories(dir_ / "xdg" / "data");
    // Trash requests of the code under test reach the fixture's own object for as long as this
    // pointer is set.
    platform::InstalledTrash() = &trash_;
}

CommandsTest::~CommandsTest() {
    // The window goes first, while the trash it may use is still installed; the pointer is then
    // cleared before trash_ itself is destroyed.
    window_.reset();
    platform::InstalledTrash() = nullptr;
}

void CommandsTest::ShowWindow(const fs::path& argument) {
    // The old window was built on the old context and must be gone before that is replaced.
    window_.reset();
    context_ = std::make_unique<ArchiverContext>();
    window_ = std::make_unique<TfrmVornZipMain>(*context_, QStringList{Q(argument)});
    commands_ = static_cast<TArchiveCommands*>(window_->findChild<QObject*>("ArchiveCommands"));
    ASSERT_NE(commands_, nullptr);
    commands_->ShowMessage = [this](const QString& text) { messages_ << text; };
    commands_->AskYesNo = [this](const QString& text) {
        questions_ << text;
        // Without a prepared answer the reply is yes. With answers_ holding one false, the first
        // question gets no and the second yes.
        if (answers_.empty()) return true;
        const bool answer = answers_.front();
        answers_.pop_front();
        return answer;
    };
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
}

void CommandsTest::Open(const fs::path& archive) {
    ShowWindow(archive);
    // A failed ASSERT in ShowWindow returns from that function only, so it has to be asked for
    // here before window_ is used.
    if (::testing::Test::HasFatalFailure()) return;
    // The file list selects the archive once its folder is read, and lists it again
    // then: a test's selection must come after that.
    QTreeView& files = window_->StShellListView1();
    ASSERT_TRUE(QTest::qWaitFor([&files] { return files.currentIndex().isValid(); }, kPatienceMs));
    QCoreApplication::processEvents();
}

// Gives the codes in the order of the error window's rows; text that is no number counts as 0.
std::vector<int> CommandsTest::ErrorCodes() {
    std::vector<int> codes;
    QTreeWidget& rows = *Window().Dialogs().frmErrorMsgs.ListView1;
    for (int i = 0; i < rows.topLevelItemCount(); ++i)
        codes.push_back(rows.topLevelItem(i)->text(3).toInt());
    return codes;
}

QString CommandsTest::ShownName(int row) {
    return QString(View().CellText(row, colFolder) + View().CellText(row, colName))
        .replace('\\', '/');
}

// Expects the name with '/' as ShownName builds it, and gives the first match or -1.
int CommandsTest::RowOf(const QString& name) {
    for (int row = 0; row < View().RowCount(); ++row)
        if (ShownName(row) == name) return row;
    return -1;
}

QStringList CommandsTest::RowNames() {
    QStringList names;
    for (int row = 0; row < View().RowCount(); ++row)
        names << ShownName(row);
    // Sorted, so that the tests don't depend on the order in which the view shows its rows.
    names.sort();
    return names;
}

// The first click is plain and drops any earlier selection; the others hold Ctrl to add to it. A
// name given twice would be toggled off again and fail the count below. With no names nothing is
// clicked, so an existing selection stays and fails the count too.
void CommandsTest::SelectRows(const QStringList& names) {
    Activate();
    for (int i = 0; i < names.size(); ++i) {
        const int row = RowOf(names[i]);
        ASSERT_GE(row, 0) << names[i].toStdString();
        ClickRow(View(), row, View().SectionWidth(0) / 2,
                 i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    }
    ASSERT_EQ(View().GetSelCount(), names.size());
}

void CommandsTest::Activate() {
    // A dialog closed before leaves the window to be made active again; what that
    // sets off (the file list may open its selected archive again) comes first.
    window_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    QCoreApplication::processEvents();
}

void CommandsTest::Key(int key, Qt::KeyboardModifiers modifiers) {
    Activate();
    // The archive items' shortcuts work while the archive list has the focus.
    View().ListBox().setFocus();
    EXPECT_TRUE(QTest::qWaitFor([this] { return View().ListBox().hasFocus(); }, kPatienceMs));
    QTest::keyClick(&View().ListBox(), static_cast<Qt::Key>(key), modifiers);
}

namespace {

void TypeInto(QLineEdit* edit, const QString& text) {
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // Select all and Delete empty the field first, so an empty text simply clears it. Keys are
    // used instead of setText so that the dialog sees the edits as a user's.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// The caption must match in full, with any '&' for its shortcut. Null for no match is caught by
// ClickRadio.
QRadioButton* RadioNamed(QWidget& dialog, const QString& caption) {
    for (QRadioButton* radio : dialog.findChildren<QRadioButton*>())
        if (radio->text() == caption) return radio;
    return nullptr;
}

} // namespace

void ClickRadio(QRadioButton* radio) {
    ASSERT_NE(radio, nullptr);
    // On its indicator: a radio takes clicks on its indicator and caption only.
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
}

namespace {} // namespace

// The handler runs after this function has returned, so it holds copies of the folder and the
// flag.
void CommandsTest::AnswerExtract(const fs::path& folder, bool allFiles) {
    OnNextModal<TfrmExtract>(
        [folder, allFiles](TfrmExtract& dialog) {
            TypeInto(&dialog.Edit1(), Q(folder));
            ClickRadio(
                dialog.findChild<QRadioButton*>(allFiles ? "rbAllFiles" : "rbSelectedFiles"));
            QTest::mouseClick(dialog.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
        },
        &scope_);
}

void CommandsTest::AnswerAddFiles(const fs::path& currentDir, const QStringList& masks,
                                  const QString& switchCaption,
                                  const std::function<void(TfrmAddFiles&)>& more) {
    OnNextModal<TfrmAddFiles>(
        [=](TfrmAddFiles& dialog) {
            // The folder is entered first and confirmed with Return, before any mask is typed.
            auto* current = dialog.findChild<QLineEdit*>("edtCurrentDir");
            TypeInto(current, Q(currentDir));
            QTest::keyClick(current, Qt::Key_Return);
            ClickRadio(RadioNamed(dialog, switchCaption));
            // The caller's extra steps come after the switch is chosen and before the first mask
            // is entered.
            if (more) more(dialog);
            auto* spec = dialog.findChild<QLineEdit*>("edtFileSpec");
            for (const QString& mask : masks) {
                TypeInto(spec, mask);
                QTest::keyClick(spec, Qt::Key_Return);
            }
            // Leaves the field empty, so that OK finds no leftover text in it.
            TypeInto(spec, {});
            QTest::mouseClick(dialog.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
        },
        &scope_);
}

// Replaces the question for a name by a fixed answer. The hook belongs to the present window's
// commands, so call this after ShowWindow or Open, and again after a new window is shown.
void CommandsTest::AnswerNewName(const fs::path& name) {
    Commands().AskNewArchiveName = [name] { return Q(name); };
}

} // namespace qm::testing
