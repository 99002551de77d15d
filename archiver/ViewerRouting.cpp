/*
 * Chooses a viewer page from a path's text and an existence flag, and derives a proposed save name
 * from a status text. ViewerRoute goes through its tests in a fixed order and the first match
 * wins.
 */
#include "archiver/ViewerRouting.h"

#include "archiver/ArchiveExtensions.h"

#include <QStringList>

namespace qm {

namespace {

// Neighbouring extensions share a dot, and the last one needs its closing dot, or the key ".mid."
// would not be found.
const QString kWebList =
    QStringLiteral(".htm.html.gif.png.shtml.jpg.jpeg.asp.htw.htr.htx.doc.xls.rtf.wav.midi.mid.");
const QString kPictureList = QStringLiteral(".bmp.ico.wmf.emf.");
const QString kDocumentList = QStringLiteral(".pdf.");
const QString kProgramList = QStringLiteral(".exe.dll.");

// Upper case, because IsBinaryExtension raises its argument before the search. ".EXE" and ".DLL"
// reach Program first in ViewerRoute.
const QStringList kBinaryExtensions = {
    ".DLL", ".OBJ", ".DCU", ".EXE", ".LIB", ".SYS", ".INF", ".COM", ".GRP", ".OCX", ".CPL", ".VXD",
    ".DRV", ".NLS", ".TLB", ".BIN", ".SCR", ".LNK", ".RES", ".HLP", ".CHM", ".TTF", ".FON", ".IDF",
    ".ISU", ".PIF", ".FAV", ".VTD", ".DBG", ".PDB", ".GID", ".QUE", ".MDX", ".CNV", ".EQU", ".NCB",
    ".OPT", ".APS", ".DFM", ".FLT", ".MDB", ".IDX", ".PCS", ".RLL", ".BPL"};

} // namespace

TViewerRoute ViewerRoute(const QString& path, bool exists) {
    // Tested before exists, since an address is no local file.
    if (path.left(4).compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        return TViewerRoute::Web;
    if (!exists) return TViewerRoute::Missing;
    const QString extension = FileExtension(path);
    // A key is the extension with a dot after it, so ".ht" never matches ".htm.".
    const QString key = extension.toLower() + '.';
    // An empty extension would give the key ".", which is found in every list.
    if (!extension.isEmpty()) {
        if (kWebList.contains(key)) return TViewerRoute::WebFile;
        if (kPictureList.contains(key)) return TViewerRoute::Picture;
        if (kDocumentList.contains(key)) return TViewerRoute::Document;
        if (kProgramList.contains(key)) return TViewerRoute::Program;
    }
    return IsBinaryExtension(extension) ? TViewerRoute::Binary : TViewerRoute::Text;
}

bool IsBinaryExtension(const QString& ext) {
    return kBinaryExtensions.contains(ext.toUpper());
}

} // namespace qm

namespace qm {

QString SaveAsDefaultName(const QString& status) {
    QString name = status.left(200);
    // "\\server\share\a.txt" becomes "share\a.txt".
    if (name.startsWith(QLatin1String("\\\\"))) {
        name = name.mid(2).left(200);
        const auto slash = name.indexOf('\\');
        if (slash >= 0) name = name.mid(slash + 1).left(200);
    }
    return name.isEmpty() ? QStringLiteral("test") : name;
}

} // namespace qm
