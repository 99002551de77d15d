#pragma once
// The viewer's decisions: which page shows a path (by its scheme and extension) and
// what name a save proposes.
#include <QString>

namespace qm {

enum class TViewerRoute {
    Web,     // an "http" address: handed on, never fetched here
    WebFile, // a page or a file the browser shows
    Picture,
    Document,
    Program, // version information
    Binary,  // only a note that it cannot be shown
    Text,
    Missing, // no such file: nothing is shown
};

// exists: whether the file is there (an address needs none).
TViewerRoute ViewerRoute(const QString& path, bool exists);

// ext: with its dot, any case.
bool IsBinaryExtension(const QString& ext);

} // namespace qm

namespace qm {

// The file name the save dialog proposes for the status text: a "\\" start is dropped
// with the first folder after it; "test" when nothing remains.
QString SaveAsDefaultName(const QString& status);

} // namespace qm
