#include "archiver/EncodedFiles.h"

#include <QFileInfo>

namespace qm {
namespace {

// Runs of more volumes than this are named by their first and last.
constexpr std::size_t kVolumesNamed = 4;

QString FileName(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName();
}

} // namespace

QString EncodedIntoText(const std::vector<std::string>& files) {
    QString text = QStringLiteral("Encoded into ");
    if (files.empty()) return text;
    text += QString::fromStdString(files.front());
    if (files.size() > kVolumesNamed)
        return text + QStringLiteral(" ... ") + FileName(files.back()) +
               QStringLiteral(" (%1 files)").arg(files.size());
    for (std::size_t i = 1; i < files.size(); ++i)
        text += QStringLiteral(", ") + FileName(files[i]);
    return text;
}

} // namespace qm
