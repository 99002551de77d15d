#pragma once
// The desktop's trash ($XDG_DATA_HOME/Trash, or the trash folder at the top of the
// file's own file system), where a deletion the user may undo sends a file.
#include "platform/Trash.h"

#include <QString>

namespace qm::platform {

// Moves the file or folder to the trash. Empty when done; else why not, and the file
// stays where it is. A missing home trash is made first; where none can be made the move
// is refused rather than letting the file land anywhere else. recordedName, when given,
// is the name in the same folder that the trash gives the file back under: the name it
// had before it was moved aside under one of the moment.
QString MoveToDesktopTrash(const QString& path, const QString& recordedName = {});

// The trash a program installs for the engine.
class DesktopTrash final : public Trash {
public:
    bool MoveToTrash(const std::string& fileName) override {
        return MoveToDesktopTrash(QString::fromStdString(fileName)).isEmpty();
    }
};

} // namespace qm::platform
