#pragma once
// The desktop's trash for the engine's deletions that the user may undo.
#include "platform/Trash.h"

#include <QFile>
#include <QString>

namespace qm {

class QtTrash : public platform::Trash {
public:
    bool MoveToTrash(const std::string& fileName) override {
        return QFile::moveToTrash(QString::fromStdString(fileName));
    }
};

} // namespace qm
