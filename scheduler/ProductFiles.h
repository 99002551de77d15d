#pragma once
// Names of the product's folders and files under the program folder. Names are
// case-sensitive here, so every user takes them from this one place.
#include <string_view>

namespace qm {

inline constexpr std::string_view kDataMainFolder = "DataMain";
inline constexpr std::string_view kGlobalTableFile = "Global.DB";
inline constexpr std::string_view kScheduleTableFile = "Schedule.DB";
inline constexpr std::string_view kSiteTableFile = "sSite.DB";
// The one-record copy of a site's record in the site's Data folder.
inline constexpr std::string_view kSiteCopyTableFile = "sSite.db";
// Held shared by every running scheduler (RunMarks.h).
inline constexpr std::string_view kSchedulerLockFile = "Tarnmod.lck";

inline constexpr std::string_view kSchedLogFile = "SchedLog.log";

// The makers of empty tables, installed beside the program for trying it without the
// product.
inline constexpr std::string_view kSchemaFolder = "schema";
inline constexpr std::string_view kCreateTablesScript = "create-tables.sh";

// Seed files copied into every new site's Data folder.
inline constexpr std::string_view kSeedDataFolder = "Data";
inline constexpr std::string_view kSiteHtmlFolder = "HTML";
inline constexpr std::string_view kSiteLogFilesFolder = "LogFiles";
inline constexpr std::string_view kSiteUnProcessedFolder = "UnProcessed";
inline constexpr std::string_view kSiteExtractFolder = "Extract";
inline constexpr std::string_view kNewsFolder = "news";
inline constexpr std::string_view kNewsProductFolder = "Quillmark";

} // namespace qm
