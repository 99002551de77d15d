#pragma once
// Indices of the small icons that the site tree and the file lists share. The three
// fixed ones are stable, so the indices stored in the data file keep their meaning
// from one run to the next; file icons are numbered by extension as they are asked for.
#include <string>
#include <string_view>
#include <vector>

namespace qm::marlgate {

enum class SpecialFolder { Drives, Network };

class IconIndex {
public:
    static constexpr int kFolder = 0;
    static constexpr int kDrives = 1;  // a site
    static constexpr int kNetwork = 2; // the root of a site given on the command line
    static constexpr int kFirstFileIcon = 3;

    static int GetFolderIconIndex() { return kFolder; }
    static int GetSpecialFolderIconIndex(SpecialFolder folder);
    // An index read from the data file: the folder and network icons keep theirs, any
    // other (a file icon of another run, a number never given out) reads as a site.
    static int StoredIconIndex(int stored);

    // The icon of a file by its extension alone (letter case ignored); no disk access.
    int GetFileIconIndex(std::string_view name);
    // The extension (lower case, without the dot, empty for none) that a file icon
    // index stands for; empty for the fixed indices and unknown ones.
    std::string ExtensionOf(int index) const;

private:
    std::vector<std::string> extensions_;
};

} // namespace qm::marlgate
