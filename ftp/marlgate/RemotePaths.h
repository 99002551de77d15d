#pragma once
// Remote folder paths: the one join, the chain of folders to the default folder, the
// steps of a tree walk, and the names a listing may give a local file.
#include <string>
#include <vector>

namespace qm::marlgate {

// `folder` + "/" + `name`, with no doubled "/" (an empty folder counts as "/").
std::string JoinRemotePath(const std::string& folder, const std::string& name);

// A default folder counts from "/" whether or not it starts with one; empty stays empty.
std::string NormalizeDefaultDir(const std::string& defaultDir);

// The next folder name of `defaultDir` after `prefix`, or empty at its end.
std::string NextDefaultDirSegment(std::string prefix, const std::string& defaultDir);

// The walk's position: the folder listed last and whether the next step goes
// straight to the default folder.
struct WalkState {
    std::string CurrentRemotePath;
    bool WalkFromDefaultDir = false;
};

// The next folder a walk towards `defaultDir` lists, one folder deeper each step;
// empty when the walk has reached it.
std::string NextWalkPath(WalkState& walk, const std::string& defaultDir);

// The names of a path cut at every "/" and "\" (empty names dropped).
std::vector<std::string> SplitRemotePath(const std::string& path);

// The path of a tree node from the path names of the nodes below the root down to it;
// a name starting with "/" (a link to an absolute target) starts the path afresh.
std::string NodePathOf(const std::vector<std::string>& pathNames);

// The part after the last "/" or "\", or the whole path when it has none.
std::string FileNameOfPath(const std::string& path);
std::string LastPathSegment(const std::string& path);

// True when a name from the server may name a file inside a local folder: not empty,
// not "." or "..", and no "/", "\" or NUL.
bool IsSafeLocalName(const std::string& name);

} // namespace qm::marlgate
