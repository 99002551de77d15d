#pragma once
// Helpers for the zip writer's tests: a folder of source files, writer runs with their
// reports collected, and the records of a written archive read back byte for byte.
#include "archive/formats/zip/ZipRecords.h"
#include "archive/formats/testing/ReaderRun.h"
#include "archive/formats/testing/RegisteredFormats.h"
#include "archive/formats/zip/UnZip.h"
#include "archive/formats/zip/Zip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::testing {

struct WriterRun {
    int result = 0;
    std::vector<int> errors;
    std::vector<std::string> written; // entries reported after the run
};

// The writer stores names relative to root; masks are relative to root too.
inline WriterRun RunWriter(TZip& zip, const std::filesystem::path& archive,
                           const std::filesystem::path& root, std::vector<std::string> masks,
                           TSwitch which = swAdd) {
    WriterRun run;
    zip.OnError = [&run](TZipCommon&, const std::string&, const std::string&, const std::string&,
                         int code) { run.errors.push_back(code); };
    zip.OnRead = [&run](TZipCommon& c, std::int64_t, int) { run.written.push_back(c.Entry.FileName); };
    zip.Switch = which;
    zip.StoredDirNames = sdExplorer_UserDefineDefaultDir;
    zip.DefaultDir = root.string() + "/";
    if (which != swDelete)
        for (std::string& m : masks)
            m = (root / m).string();
    zip.FileSpec = std::move(masks);
    zip.SetArchiveFile(archive.string());
    run.result = zip.Compress();
    return run;
}

struct ZipEntryRecords {
    TZipLocalHeader local{};
    TZipCentralHeader central{};
    std::string name, extra, comment;
};

struct ZipRecordsRead {
    std::vector<ZipEntryRecords> entries;
    TZipEndOfCentralDir end{};
    std::string comment;
    bool ok = false;
};

// Reads an archive written without "PL" records: its end record (the last 22 bytes
// before the comment), the directory and each entry's local header.
inline ZipRecordsRead ReadRecords(const std::filesystem::path& archive) {
    ZipRecordsRead r;
    const std::string data = ReadFile(archive);
    const size_t endAt = data.rfind(std::string("PK\x05\x06", 4));
    if (endAt == std::string::npos || endAt + 22 > data.size()) return r;
    std::memcpy(&r.end, data.data() + endAt, 22);
    r.comment = data.substr(endAt + 22);
    size_t at = r.end.CentralDirOffset;
    for (int i = 0; i < r.end.TotalEntries; ++i) {
        ZipEntryRecords e;
        if (at + 46 > data.size()) return r;
        std::memcpy(&e.central, data.data() + at, 46);
        e.name = data.substr(at + 46, e.central.NameLength);
        e.extra = data.substr(at + 46 + e.central.NameLength, e.central.ExtraLength);
        e.comment = data.substr(at + 46 + e.central.NameLength + e.central.ExtraLength,
                                e.central.CommentLength);
        at += 46u + e.central.NameLength + e.central.ExtraLength + e.central.CommentLength;
        if (e.central.LocalHeaderOffset + 30u > data.size()) return r;
        std::memcpy(&e.local, data.data() + e.central.LocalHeaderOffset, 30);
        r.entries.push_back(e);
    }
    r.ok = at == endAt;
    return r;
}

// Our reader's test of every entry.
inline bool ReaderPasses(const std::filesystem::path& archive, const std::string& password = {}) {
    TUnZip reader;
    if (!password.empty()) reader.Passwords = {password};
    const ReaderRun run = RunReader(reader, archive);
    return run.AllPassed() && run.errors.empty();
}

} // namespace qm::testing

namespace qm {
// What the writer's test files use of the helpers.
namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ReadRecords;
using testing::RunWriter;
using testing::WriteFile;
} // namespace qm
