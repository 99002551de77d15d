#pragma once
// The archives opened since start-up, most recent first (in memory only).
#include <QStringList>

namespace qm {

class TRecentArchives {
public:
    // Moves name to the top: a name already listed (in any letter case) keeps the case
    // of its first opening; a new one is added in lower case.
    void Update(const QString& name);
    // Puts name, exactly as given, at the top (an equal item is taken out first).
    void PutFirst(const QString& name);
    void Remove(const QString& name);
    const QStringList& Items() const { return items_; }

private:
    QStringList items_;
};

} // namespace qm
