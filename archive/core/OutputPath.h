#pragma once
// Where an extraction writes: the folders on the way to its files, each looked at
// (status without following links) once per run, and the files, made new in place
// of whatever regular file or link held the name before.
//
// The folders a run has found or made are kept for the thread's current run (the
// engine runs one extraction per thread at a time); a later output in one of them,
// or below one, looks only at what is new on its way.
#include "platform/PosixFile.h"

#include <string>
#include <string_view>

namespace qm {

// Forgets the folders looked at: a run starts and ends with none.
void ForgetCheckedFolders();

// Whether path (absolute, below the extract folder base) passes through a link below
// base: a folder on its way is one. Parts the run has checked are not looked at again,
// nor anything past a part that does not exist. A last part found to be a regular
// file or a link (which the output replaces) is remembered for CreateStagedFile.
bool LinkOnOutputPath(std::string_view path, std::string_view base);

// Creates every missing folder of dir, refusing a link on the way below base (the
// extract folder), so that nothing is created outside the folder the name was checked
// against; base and the folders above it are taken as they stand.
bool MakeFoldersNoFollow(std::string_view dir, std::string_view base);

// Opens a new regular file for an output that takes name only once it is complete
// (PlaceStagedFile): unnamed where the file system allows (staged is then empty), else
// beside name under a hidden name of its own (put in staged). Whatever holds name
// stays as it is until then. A folder, a pipe, a device or anything else but a
// regular file or link of that name is refused at once, as it would never be
// replaced. In a folder the run made, a name that nothing holds is created itself
// (staged is then name).
platform::FileHandle CreateStagedFile(const std::string& name, std::string& staged);
// Gives the unnamed staged file handle a hidden name of its own beside name (put in
// staged), for an output reopened by name later on.
bool NameStagedFile(platform::FileHandle handle, const std::string& name, std::string& staged);
// Puts staged (handle, while unnamed) at name: a regular file or link of that name is
// removed and staged takes its place (a link is never written through; a file with
// other names keeps its data under them).
bool PlaceStagedFile(const std::string& staged, platform::FileHandle handle,
                     const std::string& name);
// Removes a staged file that will not take its name (the file made under the name
// itself, when staged is name).
void DropStagedFile(const std::string& staged);

} // namespace qm
