#include "archiver/NestedArchive.h"

#include "archiver/ArchiveRows.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <utility>

namespace qm {

QString ExtractNestedArchive(ArchiverContext& context, const QString& storedName) {
    const QString preview = context.PreviewFolder();
    TZipRun& runner = context.ZipRun1;
    if (preview.isEmpty() || runner.TempFolder().empty()) return {};
    TBusyScope busy(context, runner);
    if (!busy) return {};

    const QString name = FileNamePart(storedName);
    const QString extracted = QDir(QString::fromStdString(runner.TempFolder())).filePath(name);
    QFile::remove(extracted);
    runner.FileSpec.clear();
    runner.SetArchiveFile(context.ArchiveFile().toStdString());
    runner.UseStoredDirs = false;
    TExecLauncher launcher = std::exchange(runner.Launcher, [](const TExecRequest&) { return 0; });
    runner.Run(storedName.toStdString());
    runner.Launcher = std::move(launcher);
    if (!QFileInfo(extracted).isFile()) return {};

    QByteArray folder = QDir(preview).filePath(QStringLiteral("nested-XXXXXX")).toLocal8Bit();
    if (!::mkdtemp(folder.data())) return {};
    const QString listed = QDir(QString::fromLocal8Bit(folder)).filePath(name);
    return QFile::rename(extracted, listed) ? listed : QString();
}

} // namespace qm
