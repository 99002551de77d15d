#pragma once
// The verdict lines of a test run: one line per tested entry, "name ...Ok" or
// "name ...Failed: reason", also for an entry the reader gave up on before its verdict.
#include <QHash>
#include <QString>
#include <QStringList>

namespace qm {

class TTestVerdicts {
public:
    void Clear();
    // An error the reader reported about the entry fileName; the first one is the reason
    // its line gives.
    void Error(const QString& fileName, const QString& reason);
    // The reader's verdict on fileName: its line.
    QString Verdict(const QString& fileName, bool pass);
    // The "...Failed" lines of the entries that had an error but no verdict; called once
    // the run has ended, after which they count as given.
    QStringList Unfinished();

private:
    static QString Key(const QString& fileName);

    // Entries with an error, in the order of their first one, and their reasons.
    QStringList failed_;
    QHash<QString, QString> reasons_;
    QHash<QString, bool> given_;
};

} // namespace qm
