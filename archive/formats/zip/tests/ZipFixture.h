#pragma once
// Builds small zip archives record by record, so tests can place every field, and
// craft the damaged ones.
#include "archive/formats/zip/ZipRecords.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace qm::testing {

struct FixtureEntry {
    std::string name;
    std::string data; // stored as it is
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t externalAttr = 0x20;
    std::string extra;
    std::string comment;
    std::uint32_t dosDateTime = 0x5A8F6C21; // 2025-04-15 13:33:02
    std::uint32_t crc = 0x12345678;
    std::optional<std::uint32_t> localCrc;     // when the local header says otherwise
    std::optional<std::uint32_t> unpackedSize; // when data is not the entry's bytes as they stand
};

inline FixtureEntry Entry(std::string name, std::string data) {
    FixtureEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    return e;
}

template <typename T> void Append(std::string& out, const T& record) {
    out.append(reinterpret_cast<const char*>(&record), sizeof record);
}

struct ZipFixture {
    std::vector<FixtureEntry> entries;
    std::string prefix; // bytes before the archive (offsets stay relative to the file)
    bool encipherHeaders = false;
    bool withDirectory = true;
    std::uint16_t diskNumber = 0;
    std::string archiveComment;
    // Spread over volumes of this many bytes (0: one file): Build gives the bytes of
    // the whole set, which Volumes cuts, and every record names its volume and the
    // offset there. The first volume begins with the prefix (the spanning marker).
    std::size_t volumeSize = 0;

    // The volume and the offset within it of byte at of the set.
    std::uint16_t VolumeOf(std::size_t at) const {
        return volumeSize ? static_cast<std::uint16_t>(at / volumeSize) : 0;
    }
    std::uint32_t OffsetIn(std::size_t at) const {
        return static_cast<std::uint32_t>(volumeSize ? at % volumeSize : at);
    }
    // The volumes of a set that Build made.
    std::vector<std::string> Volumes(const std::string& set) const {
        std::vector<std::string> volumes;
        for (std::size_t at = 0; at < set.size(); at += volumeSize)
            volumes.push_back(set.substr(at, volumeSize));
        return volumes;
    }

    std::string Build() const {
        std::string out = prefix;
        std::string directory;
        TZipKeys keys;
        for (const FixtureEntry& e : entries) {
            TZipLocalHeader local{};
            local.Signature = ZipSignature(zrLocal, encipherHeaders);
            local.VersionNeeded = 20;
            local.Flags = e.flags;
            local.Method = e.method;
            local.DosDateTime = e.dosDateTime;
            local.Crc32 = e.localCrc.value_or(e.crc);
            local.PackedSize = static_cast<std::uint32_t>(e.data.size());
            local.UnpackedSize = e.unpackedSize.value_or(static_cast<std::uint32_t>(e.data.size()));
            local.NameLength = static_cast<std::uint16_t>(e.name.size());
            local.ExtraLength = static_cast<std::uint16_t>(e.extra.size());
            TZipCentralHeader central{};
            central.Signature = ZipSignature(zrCentral, encipherHeaders);
            central.VersionMadeBy = central.VersionNeeded = 20;
            central.Flags = e.flags;
            central.Method = e.method;
            central.DosDateTime = e.dosDateTime;
            central.Crc32 = e.crc;
            central.PackedSize = local.PackedSize;
            central.UnpackedSize = local.UnpackedSize;
            central.NameLength = local.NameLength;
            central.ExtraLength = local.ExtraLength;
            central.CommentLength = static_cast<std::uint16_t>(e.comment.size());
            central.InternalAttr = 1;
            central.ExternalAttr = e.externalAttr;
            central.DiskNumberStart = VolumeOf(out.size());
            central.LocalHeaderOffset = OffsetIn(out.size());
            Append(out, Sealed(keys, local, zrLocal));
            out += SealedName(keys, e.name);
            out += e.extra + e.data;
            Append(directory, Sealed(keys, central, zrCentral));
            directory += SealedName(keys, e.name);
            directory += e.extra + e.comment;
        }
        if (!withDirectory) return out;
        TZipEndOfCentralDir end{};
        end.Signature = kZipEndSig;
        end.DiskNumber = volumeSize ? VolumeOf(out.size() + directory.size()) : diskNumber;
        end.EntriesOnDisk = end.TotalEntries = static_cast<std::uint16_t>(entries.size());
        end.CentralDirSize = static_cast<std::uint32_t>(directory.size());
        end.CentralDirDisk = VolumeOf(out.size());
        end.CentralDirOffset = OffsetIn(out.size());
        end.CommentLength = static_cast<std::uint16_t>(archiveComment.size());
        out += directory;
        Append(out, end);
        return out + archiveComment;
    }

private:
    // The record enciphered when asked; the name continues its key stream.
    template <typename T> T Sealed(TZipKeys& keys, T record, int kind) const {
        if (encipherHeaders) EncipherZipHeader(keys, &record, kind);
        return record;
    }
    std::string SealedName(TZipKeys& keys, std::string name) const {
        if (encipherHeaders) EncipherZipName(keys, name.data(), name.size());
        return name;
    }
};

} // namespace qm::testing
