#pragma once
// arctool's commands that change zip, jar and tar archives and write gzip files. Each takes the arguments after
// the command and returns the exit status, 2 for a usage error.
#include <string>
#include <vector>

namespace arctool {

// add [--password PW] [--level 0|1|6|9] [--recurse] ARCHIVE FILE|MASK...: names are
// stored relative to the current folder; a missing archive is created. For a .gz
// ARCHIVE (not .tar.gz) each file becomes a gzip file of its own in ARCHIVE's folder.
int Add(const std::vector<std::string>& args);
// delete ARCHIVE MASK...
int Delete(const std::vector<std::string>& args);
// comment [--entry NAME] ARCHIVE [TEXT]: shows the comment, or replaces it with TEXT.
int Comment(const std::vector<std::string>& args);

} // namespace arctool
