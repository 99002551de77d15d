#pragma once
// The desktop's trash, where a deletion the user may undo sends a file. The programs
// install theirs (the desktop's own trash folder); without one there is nowhere to
// send a file and such deletions are final.

#include <string>

namespace qm::platform {

class Trash {
public:
    virtual ~Trash() = default;
    // Moves fileName into the trash; whether it went.
    virtual bool MoveToTrash(const std::string& fileName) = 0;
};

// The trash of the process; null until a program installs one.
inline Trash*& InstalledTrash() {
    static Trash* trash = nullptr;
    return trash;
}

} // namespace qm::platform
