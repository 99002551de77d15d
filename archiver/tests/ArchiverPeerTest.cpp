// Archives made by peer tools, opened in the main window: the rows against what the
// peers' own listings say, and the items each type enables.
#include "archiver/tests/ArchiverFixtures.h"
#include "archiver/tests/ListingFixtures.h"
#include "archiver/tests/ShownWindow.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>

#include <map>
#include <optional>
#include <sstream>

namespace qm {
namespace {

using testing::ShownWindow;
using testing::Str;

// One entry as a peer lists it; unset fields are not given by that peer.
struct PeerEntry {
    // Stays 0 unless the listing gives a size, so a 7zz block without a Size line is compared as
    // an empty file.
    qint64 unpacked = 0;
    // Left unset where a parser gives no value; the test then compares the window's cell with
    // itself, so an unset field cannot fail.
    std::optional<qint64> packed;
    std::optional<quint32> crc;
    QString date; // "mm-dd-yy hh:mm"
};
using PeerListing = std::map<QString, PeerEntry>; // by stored name with '/'

QStringList Lines(const std::string& text) {
    return QString::fromStdString(text).split('\n', Qt::SkipEmptyParts);
}

QStringList Words(const QString& line) {
    // Skipping empty parts matters for right-aligned listings: leading blanks would otherwise give
    // an empty first word and shift the column indexes the parsers rely on.
    return line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
}

// "2026-12-17 00:08[:54]" -> "12-17-26 00:08".
QString IsoDate(const QString& day, const QString& time) {
    // For "2026-12-17" the pieces are "12" from offset 5, "17" from 8 and "26" from 2; left(5)
    // cuts "00:08:54" to "00:08", as the compared dates have no seconds.
    return day.mid(5, 2) + '-' + day.mid(8, 2) + '-' + day.mid(2, 2) + ' ' + time.left(5);
}

// 7zz l -slt: blocks of "Key = value" per entry.
PeerListing SevenZipListing(const std::string& archive) {
    PeerListing listing;
    QString path;
    PeerEntry entry;
    bool inEntries = false;
    bool folder = false;
    // An entry is complete only when the next Path line or the end of the output is reached, so
    // storing waits until then. Folders are dropped here, leaving files alone in the result.
    const auto keep = [&] {
        if (!path.isEmpty() && !folder) listing[path] = entry;
    };
    for (const QString& line : Lines(testing::RunCommand({"7zz", "l", "-slt", archive}).output)) {
        // The part above the dashes describes the archive itself and has a Path line of its own,
        // which would otherwise be taken for an entry.
        if (line.startsWith("----------")) inEntries = true;
        if (!inEntries) continue;
        // The value is all that follows the first " = ", so "Path = a = b.txt" yields "a = b.txt".
        // A line without the separator becomes a key with an empty value and matches no field.
        const QString key = line.section(" = ", 0, 0), value = line.section(" = ", 1);
        if (key == "Path") {
            // The previous entry has to be stored before path and entry are overwritten for the
            // new one.
            keep();
            path = value;
            entry = {};
        }
        if (key == "Folder") folder = value == "+";
        if (key == "Size") entry.unpacked = value.toLongLong();
        if (key == "Packed Size") entry.packed = value.toLongLong();
        if (key == "CRC") entry.crc = value.toUInt(nullptr, 16);
        if (key == "Modified") entry.date = IsoDate(value.left(10), value.mid(11));
    }
    // No Path line follows the last entry, so it is stored here.
    keep();
    return listing;
}

// lhasa v: "[generic] PACKED SIZE RATIO METHOD CRC Mon DD HH:MM NAME".
PeerListing LhasaListing(const std::string& archive) {
    PeerListing listing;
    for (const QString& line : Lines(testing::RunCommand({"lhasa", "v", archive}).output)) {
        const QStringList w = Words(line);
        // Ten words and the leading bracket pick out the entry rows; titles, rules and totals fall
        // away, and so does a name with a blank in it. The date stays unset because the row shows
        // no year.
        if (w.size() != 10 || !line.startsWith('[')) continue;
        listing[w[9]] = {w[2].toLongLong(), w[1].toLongLong(), w[5].toUInt(nullptr, 16), {}};
    }
    return listing;
}

// tar tv: "PERMS OWNER SIZE YYYY-MM-DD HH:MM NAME".
PeerListing TarListing(const std::string& archive) {
    PeerListing listing;
    for (const QString& line : Lines(testing::RunCommand({"tar", "tvf", archive}).output)) {
        const QStringList w = Words(line);
        // Six words make a row; a name with a blank gives seven and is left out. Packed size and
        // CRC stay unset, as tar prints neither.
        if (w.size() == 6) listing[w[5]] = {w[2].toLongLong(), {}, {}, IsoDate(w[3], w[4])};
    }
    return listing;
}

// arj v: "NNN) PATH" then "REV HOST ORIGINAL COMPRESSED RATIO YY-MM-DD HH:MM:SS ...".
PeerListing ArjListing(const std::string& archive) {
    PeerListing listing;
    QString path;
    // Takes the rest of the line as the path, so names with blanks survive, unlike in the parsers
    // that split the whole row into words.
    const QRegularExpression numbered("^\\d{3}\\) (.*)$");
    for (const QString& line : Lines(testing::RunCommand({"arj", "v", archive}).output)) {
        if (const auto match = numbered.match(line); match.hasMatch()) {
            path = match.captured(1);
            continue;
        }
        const QStringList w = Words(line);
        // Lines before the first numbered one have no path to belong to, and w[6] needs at least
        // seven words.
        if (path.isEmpty() || w.size() < 7) continue;
        const QString day = w[5];
        // The year comes first with two digits here, so IsoDate does not fit: "26-12-17" is cut at
        // 3, 6 and 0 into "12-17-26".
        listing[path] = {w[2].toLongLong(),
                         w[3].toLongLong(),
                         {},
                         day.mid(3, 2) + '-' + day.mid(6, 2) + '-' + day.left(2) + ' ' +
                             w[6].left(5)};
        // Clearing the path ties one detail line to one numbered line, so that later lines, such
        // as the totals, cannot overwrite the entry.
        path.clear();
    }
    return listing;
}

// gzip -lv: "METHOD CRC Mon DD HH:MM COMPRESSED UNCOMPRESSED RATIO NAME".
PeerListing GzipListing(const std::string& archive) {
    PeerListing listing;
    for (const QString& line : Lines(testing::RunCommand({"gzip", "-lv", archive}).output)) {
        const QStringList w = Words(line);
        if (w.size() != 9 || w[0] == "method") continue;
        // Only the file name is kept, since gzip prints the path it was given while the window's
        // row is looked up by stored name. The compressed count in w[5] is not taken over.
        listing[QFileInfo(w[8]).fileName()] = {w[6].toLongLong(), {}, w[1].toUInt(nullptr, 16), {}};
    }
    return listing;
}

// gcab -l: "NAME SIZE YYYY-MM-DD HH:MM:SS ATTR", names with '\'.
PeerListing CabListing(const std::string& archive) {
    PeerListing listing;
    for (const QString& line : Lines(testing::RunCommand({"gcab", "-l", archive}).output)) {
        const QStringList w = Words(line);
        if (w.size() == 5)
            listing[QString(w[0]).replace('\\', '/')] = {
                w[1].toLongLong(), {}, {}, IsoDate(w[2], w[3])};
    }
    return listing;
}

// Reads the rows back in the parsers' form, with '/' in names. Packed size and CRC are set for
// each row, which the test depends on when it dereferences them. Two rows of the same name would
// merge into one key and show up as a smaller count.
PeerListing WindowListing(TZipView& view) {
    PeerListing listing;
    for (int row = 0; row < view.RowCount(); ++row) {
        const auto cell = [&](int col) { return view.CellText(row, col); };
        const QString name = QString(cell(colFolder) + cell(colName)).replace('\\', '/');
        listing[name] = {cell(colUnpacked).toLongLong(), cell(colPacked).toLongLong(),
                         cell(colCrc).toUInt(nullptr, 16), cell(colDate)};
    }
    return listing;
}

TEST(ArchiverPeers, RowsMatchThePeersListingsAndEachTypeEnablesItsCommands) {
    for (const char* tool : {"zip", "7zz", "jlha", "lhasa", "tar", "arj", "gzip", "gcab"})
        QM_REQUIRE_TOOL(tool);
    testing::TempDir dir;
    ASSERT_TRUE(testing::MakePeerArchives(dir));
    const auto at = [&](const char* name) { return (dir / name).string(); };
    testing::WriteFile(dir / "plain.zip", "not an archive at all");

    struct Expected {
        const char* file;
        // Null means that no rows are expected.
        PeerListing (*oracle)(const std::string&);
        TCommandState state;
    };
    // The other states are built from this one by copying, so a flag changed here reaches all the
    // types that open.
    const TCommandState readOnly{
        .Action = true, .Close = true, .ViewRun = true, .Extract = true, .Test = true};
    TCommandState writable = readOnly;
    writable.Add = writable.Delete = true;
    TCommandState zip = writable;
    zip.Comment = true;
    TCommandState cab = readOnly;
    cab.Test = false;
    // The engine's gzip writer takes files, so an open .gz offers Add and Delete.
    const Expected cases[] = {
        {"t.zip", SevenZipListing, zip},   {"t.jar", SevenZipListing, writable},
        {"t.lzh", LhasaListing, writable}, {"t.tar", TarListing, writable},
        {"t.arj", ArjListing, readOnly},   {"c.bin.gz", GzipListing, writable},
        {"t.cab", CabListing, cab},        {"plain.zip", nullptr, {}},
    };

    ShownWindow shown({});
    // plain.zip says it is no archive.
    testing::ModalCloser notArchive;
    TfrmVornZipMain& window = shown.window;
    // One window opens the files in turn, so each case also checks that the rows and items of the
    // archive before it are gone.
    for (const Expected& expected : cases) {
        SCOPED_TRACE(expected.file);
        window.DisplayFile(Str(dir / expected.file));
        const PeerListing ours = WindowListing(window.ZipView1());
        const PeerListing peer =
            expected.oracle ? expected.oracle(at(expected.file)) : PeerListing();
        EXPECT_EQ(ours.size(), peer.size());
        // Guards against a parser that no longer understands its tool's output: two empty listings
        // would agree in size and pass without comparing anything.
        EXPECT_EQ(peer.empty(), !expected.oracle);
        for (const auto& [name, entry] : peer) {
            SCOPED_TRACE(name.toStdString());
            // Equal sizes together with this lookup make the two sets of names the same. It has to
            // be an ASSERT, since at() throws on a missing name.
            ASSERT_TRUE(ours.count(name));
            const PeerEntry& row = ours.at(name);
            EXPECT_EQ(row.unpacked, entry.unpacked);
            // value_or evaluates its argument even when the peer gave a size, so row.packed must
            // be set in both cases.
            EXPECT_EQ(row.packed, entry.packed.value_or(*row.packed));
            EXPECT_EQ(row.crc, entry.crc.value_or(*row.crc));
            EXPECT_EQ(row.date, entry.date.isEmpty() ? row.date : entry.date);
        }
        const TCommandState& state = expected.state;
        EXPECT_EQ(window.ActionMenu()->menuAction()->isVisible(), state.Action);
        const std::pair<const char*, bool> items[] = {// Opening enables Close whatever it found.
                                                      {"mnuClose1", true},
                                                      {"mnuViewRun1", state.ViewRun},
                                                      {"mnuAddFiles1", state.Add},
                                                      {"mnuExtract1", state.Extract},
                                                      {"mnuDelete1", state.Delete},
                                                      {"mnuEditComment1", state.Comment},
                                                      {"mnuTestArchive1", state.Test},
                                                      {"mnuTestArchive2", state.Test}};
        for (const auto& [name, enabled] : items)
            EXPECT_EQ(window.Command(name)->isEnabled(), enabled) << name;
    }
    // Exactly one dialog over all the cases means that the other files opened without a message;
    // on failure the texts of the closed dialogs are printed.
    EXPECT_EQ(notArchive.closed.size(), 1) << notArchive.closed.join('|').toStdString();
}

} // namespace
} // namespace qm
