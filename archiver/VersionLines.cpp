/*
 * Reads a program file's version information and renders it as labelled lines of text.
 * VersionLines has ReadVersionInfo open the file and parse it through a read callback, then walks
 * kLabels and adds the language and, if there is one, the date. A file that cannot be opened and
 * one without version tables end in the same single line.
 */
#include "archiver/VersionLines.h"

#include "archive/core/PeVersionInfo.h"

#include <QDateTime>
#include <QFile>

#include <utility>

namespace qm {

namespace {

// Pairs the shown label with the key to look up; the order here is the order of the lines. The two
// may differ, as "Legal Trademark" and "LegalTrademarks" do.
const std::pair<const char*, const char*> kLabels[] = {
    {"Comments: ", "Comments"},
    {"Company Name: ", "CompanyName"},
    {"File Description: ", "FileDescription"},
    {"File Version: ", "FileVersion"},
    {"Internal Name: ", "InternalName"},
    {"Legal Copyright: ", "LegalCopyright"},
    {"Legal Trademark: ", "LegalTrademarks"},
    {"Original Filename: ", "OriginalFilename"},
    {"Product Name: ", "ProductName"},
    {"Product Version: ", "ProductVersion"},
};

// Matched by the whole id, so a regional variant needs a row of its own: 0x0407, 0x0807 and 0x0C07
// are three kinds of German.
const std::pair<std::uint16_t, const char*> kLanguages[] = {
    {0x0000, "Language Neutral"},
    {0x007F, "Invariant Language"},
    {0x0401, "Arabic (Saudi Arabia)"},
    {0x0404, "Chinese (Traditional)"},
    {0x0405, "Czech (Czech Republic)"},
    {0x0406, "Danish (Denmark)"},
    {0x0407, "German (Germany)"},
    {0x0408, "Greek (Greece)"},
    {0x0409, "English (United States)"},
    {0x040A, "Spanish (Traditional Sort)"},
    {0x040B, "Finnish (Finland)"},
    {0x040C, "French (France)"},
    {0x040D, "Hebrew (Israel)"},
    {0x040E, "Hungarian (Hungary)"},
    {0x0410, "Italian (Italy)"},
    {0x0411, "Japanese (Japan)"},
    {0x0412, "Korean (Korea)"},
    {0x0413, "Dutch (Netherlands)"},
    {0x0414, "Norwegian, Bokmål (Norway)"},
    {0x0415, "Polish (Poland)"},
    {0x0416, "Portuguese (Brazil)"},
    {0x0419, "Russian (Russia)"},
    {0x041D, "Swedish (Sweden)"},
    {0x041F, "Turkish (Turkey)"},
    {0x0800, "Language Neutral"},
    {0x0804, "Chinese (Simplified)"},
    {0x0807, "German (Switzerland)"},
    {0x0809, "English (United Kingdom)"},
    {0x080C, "French (Belgium)"},
    {0x0816, "Portuguese (Portugal)"},
    {0x0C07, "German (Austria)"},
    {0x0C09, "English (Australia)"},
    {0x0C0A, "Spanish (Spain)"},
    {0x0C0C, "French (Canada)"},
    {0x1009, "English (Canada)"},
};

// A file time (100 ns since 1601, UTC) as the list's short date, local time.
QString ShortDate(std::uint64_t fileTime) {
    constexpr std::int64_t kUnixEpochMs = 11644473600000;
    // Dividing first brings the unsigned value well into signed range. 116444736000000000 becomes
    // 11644473600000 ms, which less the epoch is 0, the start of 1970 in UTC.
    const std::int64_t ms = static_cast<std::int64_t>(fileTime / 10000) - kUnixEpochMs;
    return QDateTime::fromMSecsSinceEpoch(ms).date().toString(QStringLiteral("MM-dd-yy"));
}

std::optional<TPeVersionInfo> ReadVersionInfo(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const std::uint64_t size = static_cast<std::uint64_t>(file.size());
    // The callback refers to the local file, so it must not be used after this function returns.
    const TReadAtProc readAt = [&file](std::uint64_t offset, void* buffer, std::size_t count) {
        // A failed seek or read counts as zero bytes read.
        if (!file.seek(static_cast<qint64>(offset))) return std::size_t{0};
        const qint64 read = file.read(static_cast<char*>(buffer), static_cast<qint64>(count));
        return read < 0 ? std::size_t{0} : static_cast<std::size_t>(read);
    };
    return PeVersionInfo(readAt, size);
}

} // namespace

QString LanguageName(std::optional<std::uint16_t> language) {
    if (!language) return {};
    for (const auto& [id, name] : kLanguages)
        if (id == *language) return QString::fromUtf8(name);
    // Padded to four hex digits: 0x0436 gives "Language 0x0436".
    return QStringLiteral("Language 0x%1").arg(*language, 4, 16, QLatin1Char('0'));
}

QStringList VersionLines(const QString& path) {
    const std::optional<TPeVersionInfo> info = ReadVersionInfo(path);
    if (!info || info->Tables.empty()) return {QStringLiteral("No version information available")};
    QStringList lines;
    for (const auto& [label, name] : kLabels)
        lines << QString::fromLatin1(label) + QString::fromStdString(info->Value(name));
    lines << QStringLiteral("Language: ") + LanguageName(info->Language());
    // A zero FileDate gives no line instead of a date in 1601.
    if (info->FileDate != 0) lines << QStringLiteral("File Date: ") + ShortDate(info->FileDate);
    return lines;
}

} // namespace qm
