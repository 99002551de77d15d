/*
 * Takes one entry out of the open archive by borrowing the shared runner with its launcher and
 * nested tar handler swapped for silent ones. The file lands in the runner's temporary folder and
 * is then renamed into a new private folder, whose path is returned.
 */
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
    // A leftover of the same name would otherwise pass the check after the run as a fresh
    // extraction.
    QFile::remove(extracted);
    runner.FileSpec.clear();
    runner.SetArchiveFile(context.ArchiveFile().toStdString());
    runner.UseStoredDirs = false;
    TExecLauncher launcher = std::exchange(runner.Launcher, [](const TExecRequest&) { return 0; });
    // A tar inside a gzip is taken out as it is, to be listed.
    TOnNestedTarFile nested =
        std::exchange(runner.OnNestedTarFile,
                      [](TZipCommon&, const std::string&, bool& doUnTar) { doUnTar = false; });
    runner.Run(storedName.toStdString());
    runner.Launcher = std::move(launcher);
    runner.OnNestedTarFile = std::move(nested);
    // Success is judged by the file being there, not by anything Run reports.
    if (!QFileInfo(extracted).isFile()) return {};

    const QString folder = context.NewPrivateFolder(QStringLiteral("nested"));
    if (folder.isEmpty()) return {};
    const QString listed = QDir(folder).filePath(name);
    return QFile::rename(extracted, listed) ? listed : QString();
}

} // namespace qm
