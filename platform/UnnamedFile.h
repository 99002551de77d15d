#pragma once
// A file made in a folder without a name, named only once it is complete: until then
// nothing of it shows in the folder, and closed unnamed it is gone.
#include "platform/PosixFile.h"

namespace qm::platform {

// A new unnamed file for writing in the folder reached as (dir, folder), the *at
// system calls' way. kInvalidHandle when the file system makes no such files, or when
// this process cannot name them afterwards (found out once, by the first file made).
FileHandle CreateUnnamedFile(int dir, const char* folder);
// Gives file the name (dir, name), which must be free; false with errno EEXIST when
// it is taken.
bool NameUnnamedFile(FileHandle file, int dir, const char* name);

} // namespace qm::platform
