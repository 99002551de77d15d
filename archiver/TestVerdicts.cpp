/*
 * Joins the errors and verdicts a reader reports into result lines. Error stores a reason, Verdict
 * looks it up and marks the entry as given, and Unfinished writes lines for failed entries still
 * unmarked. A run therefore starts with Clear and ends with Unfinished.
 */
#include "archiver/TestVerdicts.h"

#include "archive/core/EngineError.h"

namespace qm {

namespace {

QString FailedLine(const QString& fileName, const QString& reason) {
    return fileName + QStringLiteral(" ...Failed: ") + reason;
}

} // namespace

// An error for "a\b.txt" and a verdict for "a/b.txt" must meet under one key.
QString TTestVerdicts::Key(const QString& fileName) {
    return QString(fileName).replace('\\', '/');
}

void TTestVerdicts::Clear() {
    failed_.clear();
    reasons_.clear();
    given_.clear();
}

void TTestVerdicts::Error(const QString& fileName, const QString& reason) {
    const QString key = Key(fileName);
    // Leaving here also keeps failed_ without duplicates, in step with reasons_.
    if (reasons_.contains(key)) return;
    reasons_.insert(key, reason);
    failed_ << fileName;
}

QString TTestVerdicts::Verdict(const QString& fileName, bool pass) {
    const QString key = Key(fileName);
    given_.insert(key, true);
    if (pass) return fileName + QStringLiteral(" ...Ok");
    // Without an error of its own, a failed entry's data did not match its check value.
    const std::string_view crc = MessageText(msgFileFailsCrc);
    return FailedLine(
        fileName,
        reasons_.value(key, QString::fromUtf8(crc.data(), static_cast<qsizetype>(crc.size()))));
}

QStringList TTestVerdicts::Unfinished() {
    QStringList lines;
    for (const QString& fileName : failed_) {
        const QString key = Key(fileName);
        if (given_.value(key)) continue;
        given_.insert(key, true);
        lines << FailedLine(fileName, reasons_.value(key));
    }
    return lines;
}

} // namespace qm
