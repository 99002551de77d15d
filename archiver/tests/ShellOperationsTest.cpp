/*
 * Checks files going through the clipboard and back, and the limits of a rename.
 * ShellClipboardData builds the clipboard contents and ShellClipboardFiles reads them back, also
 * from contents set by hand with the marks of other desktops. RenameShellItem runs on a real file
 * in a temporary folder.
 */
#include "archiver/ShellOperations.h"
#include "platform/testing/TestSupport.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace qm {
namespace {

TEST(ShellOperations, TheClipboardCarriesLocalFilesAndWhetherTheyWereCut) {
    for (const bool cut : {false, true}) {
        const std::unique_ptr<QMimeData> data(ShellClipboardData({{"/a b/c.txt", "/d"}, cut}));
        EXPECT_EQ(data->data("text/uri-list"), "file:///a%20b/c.txt\r\nfile:///d\r\n");
        const TShellClipboard files = ShellClipboardFiles(*data);
        EXPECT_EQ(files.Paths, (QStringList{"/a b/c.txt", "/d"}));
        EXPECT_EQ(files.Cut, cut);
    }
    struct Case {
        const char* kde;
        const char* gnome;
        bool cut;
    } cases[] = {{"1", nullptr, true},
                 {"0", nullptr, false},
                 {nullptr, "copy\nfile:///x", false},
                 {nullptr, "cut\nfile:///x", true},
                 {nullptr, nullptr, false}};
    for (const Case& c : cases) {
        QMimeData data;
        // The web address is there to be dropped: the paths read back hold the local file alone.
        data.setUrls({QUrl::fromLocalFile("/x"), QUrl("https://example.org/y")});
        if (c.kde) data.setData("application/x-kde-cutselection", c.kde);
        if (c.gnome) data.setData("x-special/gnome-copied-files", c.gnome);
        const TShellClipboard files = ShellClipboardFiles(data);
        EXPECT_EQ(files.Paths, QStringList{"/x"});
        EXPECT_EQ(files.Cut, c.cut) << (c.kde ? c.kde : c.gnome ? c.gnome : "none");
    }
}

// An empty result means success and a non-empty one a refusal. After the five refused names the
// file must still hold its "a"; renaming it to its own name counts as success.
TEST(ShellOperations, ARenameStaysInItsFolder) {
    testing::TempDir dir;
    testing::WriteFile(dir / "a", "a");
    const QString path = QString::fromStdString((dir / "a").string());
    for (const char* name : {"", ".", "..", "../a2", "sub/a2"})
        EXPECT_FALSE(RenameShellItem(path, name).isEmpty()) << name;
    EXPECT_EQ(testing::ReadFile(dir / "a"), "a");
    EXPECT_EQ(RenameShellItem(path, "a"), QString());
}

} // namespace
} // namespace qm
