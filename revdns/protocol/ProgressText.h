#pragma once
// The text of a progress message: "code;Site;fields...", at most 255 bytes, sent by a
// long-running component to the window of the program that started it. The receiver's
// answer is one number; ReplyInterrupt asks the sender to stop.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Codes that Ostwind sends (every text carries the site in field 1).
inline constexpr int pcDnsDone = 1174;    // "Done:";DoneCount;TotalCount
inline constexpr int pcDnsStatus = 1180;  // StatusText
inline constexpr int pcDnsThreads = 1203; // ThreadsRunning
inline constexpr int pcDnsNoop = 1204;    // "NOOP"
// Codes that the product's outside components send to the scheduler's main window.
inline constexpr int pcProgressStart = 1194; // total number of parts
inline constexpr int pcProgressPos = 1195;   // parts complete
inline constexpr int pcLines = 1196;         // lines processed
inline constexpr int pcReady = 1197;
inline constexpr int pcMessage = 1199; // a message text for the operator
inline constexpr int pcStopped = 1202;

inline constexpr int ReplyInterrupt = 1;

// The status texts of pcDnsStatus.
inline constexpr std::string_view kStatusStartingThreads = "Starting threads...";
inline constexpr std::string_view kStatusReverseLookup = "Reverse DNS lookup..";
inline constexpr std::string_view kStatusClosing = "Closing...";
inline constexpr std::string_view kStatusStoppingThreads = "Stopping threads...Please wait";
inline constexpr std::string_view kStatusReady = "Ready";
inline constexpr std::string_view kDoneField = "Done:";
inline constexpr std::string_view kNoopField = "NOOP";

inline constexpr std::size_t kProgressTextMax = 255;

// The text as the receiver sees it: up to its first zero byte, then cut to at most
// kProgressTextMax bytes without splitting a UTF-8 character.
std::string CutProgressText(std::string_view text);

// code + ";" + rest, cut as above.
std::string BuildProgressText(int code, std::string_view rest);

// The rest (everything after the code) of Ostwind's four texts.
std::string DnsDoneRest(std::string_view site, std::int64_t doneCount, std::int64_t totalCount);
std::string DnsStatusRest(std::string_view site, std::string_view statusText);
std::string DnsThreadsRest(std::string_view site, std::int64_t threadsRunning);
std::string DnsNoopRest(std::string_view site);

// A received text cut at every ";" (no quoting; empty fields count).
struct ProgressMessage {
    int code = 0; // field 0 with blanks trimmed, 0 when it is no number
    std::vector<std::string> fields;

    // Field i, empty when the text has fewer fields.
    const std::string& Field(std::size_t i) const;
};
ProgressMessage ParseProgressText(std::string_view text);

} // namespace qm
