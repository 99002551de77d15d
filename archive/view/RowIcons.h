#pragma once
// The desktop's icon for a file name, by the MIME type its name suggests; one icon is
// made per type and kept.
#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QString>

namespace qm {

class TRowIcons {
public:
    QIcon IconFor(const QString& fileName);

private:
    QMimeDatabase mimeTypes_;
    QFileIconProvider provider_;
    QHash<QString, QIcon> cache_;
};

} // namespace qm
