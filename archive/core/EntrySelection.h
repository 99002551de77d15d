#pragma once
// Which archive entries a run selects: entry names against the masks of FileSpec and
// ExcludeSpec, '\' and '/' both standing between folders in either.
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Whether every entry with a name matches fileSpec: then MatchesFileSpec asks no more
// than that its name is not empty.
bool SelectsEveryName(const std::vector<std::string>& fileSpec,
                      const std::vector<std::string>& excludeList, bool recurseDirs);

// True when entryName equals a mask (case-insensitive; no exclude test then), or
// matches a mask under the folder rule of recurseDirs and no exclude mask matches
// the name that was tested. Without recurseDirs the entry's folder must be the
// mask's; with it the entry's folder must begin with the mask's, and a mask without
// a folder is matched against the entry's file name alone. A name without a dot
// also tries a dot appended (to the mask too when it has none).
bool MatchesFileSpec(std::string_view entryName, const std::vector<std::string>& fileSpec,
                     const std::vector<std::string>& excludeList, bool recurseDirs);

// True when name matches a mask of includeMasks and none of excludeMasks; a name
// without a dot is also tried with a dot appended against a mask that has one. Where
// namesKeepCase, a mask without wildcards takes only the name it spells, case and all.
bool MatchesSpecList(std::string_view name, const std::vector<std::string>& includeMasks,
                     const std::vector<std::string>& excludeMasks, bool namesKeepCase = false);

// True when name is one of names byte for byte (case-sensitive, no wildcards), '\'
// and '/' being the same separator.
bool MatchesLiteralName(std::string_view name, const std::vector<std::string>& names);

} // namespace qm
