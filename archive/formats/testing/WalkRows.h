#pragma once
// Test helpers for the walks across volumes: a listing's rows with the fields the
// peers show (name, size, packed size, date, CRC), and a peer's rows through the
// listing script (QM_WALK_LISTING), where '*' stands for a field that peer omits.
#include "archive/core/DateTime.h"
#include "archive/formats/testing/ListerRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace qm::testing {

struct WalkRun {
    bool ok = false;
    std::vector<std::string> rows;
    std::vector<std::string> errors;
    int count = 0;
    int asked = 0;
};

inline std::string WalkDate(TDateTime date) {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    const long seconds = std::lround((date - std::floor(date)) * 86400.0);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02ld:%02ld:%02ld", year, month, day,
                  seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// Lists archive; a next-volume question goes to the lister's own handler, without one
// it is answered with the proposed file when that exists.
inline WalkRun RunWalkRows(TZipLister& lister, const std::filesystem::path& archive) {
    WalkRun run;
    lister.OnNextVolume = [&run, given = lister.OnNextVolume](
                              TZipCommon& c, std::string& name, const std::string& id,
                              bool exists, bool& cancel) {
        ++run.asked;
        if (given)
            given(c, name, id, exists, cancel);
        else
            cancel = !exists;
    };
    RegisterArchiveFormats();
    CollectErrorCodes(lister, run.errors);
    lister.OnRead = [&run](TZipCommon& c, std::int64_t, int) {
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08X", c.Entry.Crc);
        run.rows.push_back(BackslashToSlash(c.Entry.FileName) + "\t" +
                           std::to_string(c.Entry.UnpackedSize) + "\t" +
                           std::to_string(c.Entry.PackedSize) + "\t" + WalkDate(c.Entry.Date) +
                           "\t" + crc);
    };
    lister.OnTotals = [&run](TZipCommon&, double, double, int, int count) { run.count = count; };
    lister.FileSpec = {"*"};
    lister.SetArchiveFile(archive.string());
    run.ok = lister.Activate();
    return run;
}

inline std::vector<std::string> PeerWalkRows(const std::string& peer,
                                             const std::filesystem::path& archive) {
    const CommandResult result =
        RunCommand({"python3", std::getenv("QM_WALK_LISTING"), peer, archive.string()});
    EXPECT_EQ(result.exitCode, 0) << peer << " " << archive;
    return OutputLines(result.output);
}

// Our row with the fields the peer omits turned into '*'.
inline std::string MaskedLike(const std::string& ours, const std::string& peer) {
    std::string out;
    std::string::size_type a = 0, b = 0;
    for (bool first = true; a != std::string::npos; first = false) {
        const auto ae = ours.find('\t', a), be = peer.find('\t', b);
        const std::string field = ours.substr(a, ae == std::string::npos ? ae : ae - a);
        const std::string theirs = b == std::string::npos
                                       ? std::string()
                                       : peer.substr(b, be == std::string::npos ? be : be - b);
        out += (first ? "" : "\t") + (theirs == "*" ? theirs : field);
        a = ae == std::string::npos ? ae : ae + 1;
        b = be == std::string::npos ? be : be + 1;
    }
    return out;
}

#define QM_EXPECT_PEER_ROWS(ours, peer, archive)                                                 \
    do {                                                                                         \
        const std::vector<std::string> theirs_ = ::qm::testing::PeerWalkRows(peer, archive);     \
        ASSERT_EQ((ours).size(), theirs_.size()) << (peer);                                      \
        for (std::size_t i_ = 0; i_ < theirs_.size(); ++i_)                                      \
            EXPECT_EQ(::qm::testing::MaskedLike((ours)[i_], theirs_[i_]), theirs_[i_]) << (peer); \
    } while (false)

} // namespace qm::testing
