/*
 * Checks the classic ZIP password encryption, first against itself and then against other
 * programs. The three keys change with each byte, so the 12-byte header and the data after it form
 * one continuous stream that both sides must process in the same order. Helper functions build and
 * take apart small zip files in memory, which lets the zip and unzip tools and Python confirm the
 * format in both directions. Tests that need a tool name it at their start.
 */
#include "archive/core/ZipCrypt.h"
#include "CoreTestSupport.h"
#include "archive/core/DeflateCoders.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm {
namespace {

using namespace qm::testing;

// 300 characters, cycling through the 90 from ! to z, so the password is longer than 255 and has
// no spaces.
const std::string kLongPassword = [] {
    std::string p;
    for (int i = 0; i < 300; ++i)
        p.push_back(static_cast<char>('!' + i % 90));
    return p;
}();

class Passwords : public ::testing::TestWithParam<std::string> {};

TEST_P(Passwords, EncryptThenDecryptGivesThePlainBytes) {
    const std::string plain = MixedBytes(5000);
    std::string data = plain;
    TZipKeys keys;
    keys.InitKeys(GetParam());
    keys.EncryptBuffer(data.data(), data.size());
    EXPECT_NE(data, plain);
    // Encrypting has moved the keys on by 5000 bytes. They must be set from the password again, or
    // decryption would start at the wrong point of the key stream.
    keys.InitKeys(GetParam());
    keys.DecryptBuffer(data.data(), data.size());
    EXPECT_EQ(data, plain);
}

TEST_P(Passwords, HeaderPassesOnlyWithItsPasswordAndCheckValue) {
    const std::string& password = GetParam();
    TZipKeys writer, reader;
    const auto header = MakeEncryptionHeader(writer, password, 0xAB123456u);
    std::string data = "entry data";
    // The writer's keys are where the header left them, and the data has to continue from there.
    // Setting them again here would make it unreadable.
    writer.EncryptBuffer(data.data(), data.size());

    // An empty password never passes the check, even for a header made with it, so there is no
    // data to decrypt.
    if (password.empty()) {
        EXPECT_FALSE(CheckEncryptionHeader(reader, header, 0, 0xAB123456u, 0, password));
        return;
    }
    // Only the high byte of the CRC is compared, 0xAC against 0xAB here. The next call reuses the
    // reader after this failure and succeeds, so each check starts from fresh keys and leaves them
    // ready for the first data byte.
    EXPECT_FALSE(CheckEncryptionHeader(reader, header, 0, 0xAC123456u, 0, password));
    ASSERT_TRUE(CheckEncryptionHeader(reader, header, 0, 0xAB123456u, 0, password));
    reader.DecryptBuffer(data.data(), data.size());
    EXPECT_EQ(data, "entry data");
    // With sizes after the data only the high byte of the DOS time counts.
    EXPECT_TRUE(CheckEncryptionHeader(reader, header, kFlagDataDescriptor, 0, 0xAB00, password));
    EXPECT_FALSE(
        CheckEncryptionHeader(reader, header, kFlagDataDescriptor, 0xAB123456u, 0xAC00, password));
}

// The last password has bytes above 0x7F, which give wrong keys if a signed char is widened with
// its sign. The empty and the 300-character ones cover both ends of the length.
INSTANTIATE_TEST_SUITE_P(Kinds, Passwords,
                         ::testing::Values(std::string(), std::string("secret"), kLongPassword,
                                           std::string("p\xC3\xA4sswort \xE2\x82\xAC")));

TEST(ZipCrypt, EveryCharacterOfALongPasswordCounts) {
    // The two passwords agree in their first 255 characters, so equal keys would mean that the
    // rest is ignored. An empty password leaves the starting keys that the ZIP format prescribes.
    TZipKeys full, prefix;
    full.InitKeys(kLongPassword);
    prefix.InitKeys(kLongPassword.substr(0, 255));
    EXPECT_NE(full.Key0, prefix.Key0);
    TZipKeys empty;
    empty.InitKeys("");
    EXPECT_EQ(empty.Key0, 0x12345678u);
    EXPECT_EQ(empty.Key1, 0x23456789u);
    EXPECT_EQ(empty.Key2, 0x34567890u);
}

TEST(ZipCrypt, HeadersAreRandomAndRejectWrongPasswords) {
    TZipKeys keys;
    const auto first = MakeEncryptionHeader(keys, "pw", 0x11223344u);
    // Password and check value are the same in both calls, so only the random bytes can make the
    // headers differ.
    EXPECT_NE(first, MakeEncryptionHeader(keys, "pw", 0x11223344u));
    int wrongPasses = 0;
    // With a chance of 1 in 256, 64 tries let through 0.25 wrong passwords on average. The limit
    // of 8 leaves ample room for chance but fails if the check stops rejecting.
    for (int i = 0; i < 64; ++i) {
        const auto header = MakeEncryptionHeader(keys, "pw", 0x11223344u);
        wrongPasses += CheckEncryptionHeader(keys, header, 0, 0x11223344u, 0, "wp");
    }
    EXPECT_LE(wrongPasses, 8); // a wrong password passes about once in 256
}

// ---- against the peers ----

std::uint32_t Le(const std::string& s, size_t at, int bytes) {
    // Reads little-endian from the highest byte down: bytes 34 12 give 0x12 first and then 0x1234.
    // The cast matters because a negative char would fill the upper bits with ones. Four bytes are
    // the most that fit.
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
    return v;
}

std::string Le(std::uint32_t v, int bytes) {
    // The reverse, lowest byte first: 0x1234 in two bytes becomes 34 12. More than four bytes
    // would shift by 32 or more, which is undefined for this type.
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

struct ZipEntry {
    std::string name;
    int method = 0; // 0 stored, 8 deflated
    std::uint16_t flags = 0, time = 0;
    std::uint32_t crc = 0, unpackedSize = 0;
    std::string packed; // with the 12-byte encryption header
};

// The first entry of a one-entry zip, by its central directory.
ZipEntry FirstEntry(const std::string& zip) {
    // The end record is 22 bytes long only when the archive has no comment, so this works just for
    // such files. Its offset 16 holds the start of the central directory.
    const size_t eocd = zip.size() - 22;
    const size_t central = Le(zip, eocd + 16, 4);
    ZipEntry e;
    e.flags = static_cast<std::uint16_t>(Le(zip, central + 8, 2));
    e.method = static_cast<int>(Le(zip, central + 10, 2));
    e.time = static_cast<std::uint16_t>(Le(zip, central + 12, 2));
    e.crc = Le(zip, central + 16, 4);
    const size_t packedSize = Le(zip, central + 20, 4);
    e.unpackedSize = Le(zip, central + 24, 4);
    const size_t local = Le(zip, central + 42, 4);
    // The name and extra lengths come from the local header, since its extra field may differ in
    // length from the central one. The sizes come from the central directory because a local
    // header may leave them zero when they follow the data.
    const size_t data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
    e.packed = zip.substr(data, packedSize);
    return e;
}

std::string ZipOf(const std::vector<ZipEntry>& entries) {
    std::string locals, central;
    for (const auto& e : entries) {
        // These 26 bytes are the same in both headers, from the version needed to the length of
        // the extra field, which is always zero here.
        const std::string common =
            Le(20, 2) + Le(e.flags, 2) + Le(e.method, 2) + Le(e.time, 2) + Le(0x5821, 2) +
            Le(e.crc, 4) + Le(static_cast<std::uint32_t>(e.packed.size()), 4) +
            Le(e.unpackedSize, 4) + Le(static_cast<std::uint32_t>(e.name.size()), 2) + Le(0, 2);
        // The size of locals at this moment is the offset of this entry's local header, so the
        // central record has to be built before locals grows.
        central += Le(0x02014b50, 4) + Le(20, 2) + common + Le(0, 2) + Le(0, 2) + Le(0, 2) +
                   Le(0, 4) + Le(static_cast<std::uint32_t>(locals.size()), 4) + e.name;
        locals += Le(0x04034b50, 4) + common + e.name + e.packed;
    }
    const auto n = static_cast<std::uint32_t>(entries.size());
    return locals + central + Le(0x06054b50, 4) + Le(0, 4) + Le(n, 2) + Le(n, 2) +
           Le(static_cast<std::uint32_t>(central.size()), 4) +
           Le(static_cast<std::uint32_t>(locals.size()), 4) + Le(0, 2);
}

// An encrypted entry made the way the writers make one: CRC first, then the header,
// then the data stored or deflated through the encrypting coder.
ZipEntry EncryptedEntry(const std::string& name, const std::string& data, int method,
                        const std::string& password) {
    auto source = MemoryWith(data);
    TCodecState codec;
    ZipEntry e{name, method, 1, 0x6000, 0, static_cast<std::uint32_t>(data.size()), {}};
    // The stream CRC comes back without its final inversion, hence the complement. It is needed
    // before the header, whose check byte is taken from it.
    e.crc = ~GetStreamCrc(*source, {}, nullptr, {});
    const auto header = MakeEncryptionHeader(codec.Keys, password, e.crc);
    TMemoryStream32 packed;
    packed.WriteBuffer(header.data(), 12);
    TCoderInfo info;
    info.Encrypted = true;
    // The coder goes on with the keys that MakeEncryptionHeader left in codec, so the same object
    // must serve both and live until the coder is done.
    info.Codec = &codec;
    if (method == 8) {
        std::uint32_t unused = 0;
        EXPECT_TRUE(
            DeflateStream(*source, packed, info, dtDeflateN, {}, kRawDeflateWindowBits, unused));
    } else {
        TStoreStream(packed, ckCrc32, info, nullptr, {}).Store(*source);
    }
    e.packed = ContentOf(packed);
    return e;
}

std::string Decrypt(const ZipEntry& e, const std::string& password) {
    TCodecState codec;
    TEncryptionHeader header;
    std::copy_n(e.packed.begin(), 12, header.begin());
    // A passing check also moves the keys past the 12 header bytes, and both branches below depend
    // on that. The marker text separates a refused password from data that deciphers to garbage.
    if (!CheckEncryptionHeader(codec.Keys, header, e.flags, e.crc, e.time, password))
        return "<rejected>";
    auto source = MemoryWith(e.packed.substr(12));
    if (e.method == 0) {
        std::string plain = e.packed.substr(12);
        codec.Keys.DecryptBuffer(plain.data(), plain.size());
        return plain;
    }
    TCoderInfo info;
    info.Encrypted = true;
    info.Codec = &codec;
    TDecompressStream coder(*source, kRawDeflateWindowBits, info);
    std::string plain(e.unpackedSize, '\0');
    // The count read can be short, or negative on failure; the lower bound of 0 keeps resize from
    // getting a huge size. A failed read then shows as a shorter text that does not match.
    plain.resize(std::max(coder.Read(plain.data(), static_cast<std::int32_t>(plain.size())), 0));
    return plain;
}

const std::vector<std::string> kPeerPasswords = {"secret", "p\xC3\xA4sswort \xE2\x82\xAC"};

TEST(ZipCryptPeers, WeDecryptEntriesTheZipToolEncrypted) {
    QM_REQUIRE_TOOL("zip");
    TempDir dir;
    const std::string data = MixedBytes(90000, 6);
    WriteFile(dir / "f.bin", data);
    for (const auto& password : kPeerPasswords) {
        for (const char* level : {"-0", "-6"}) {
            SCOPED_TRACE(std::string(level) + " " + password);
            const auto zip = (dir / "t.zip").string();
            // The zip tool adds to an archive that already exists, so the one from the previous
            // round has to go first. Level -0 stores and -6 deflates, which covers both branches
            // of Decrypt.
            std::filesystem::remove(zip);
            ASSERT_EQ(RunCommand(
                          {"zip", "-q", "-j", level, "-P", password, zip, (dir / "f.bin").string()})
                          .exitCode,
                      0);
            const ZipEntry e = FirstEntry(ReadFile(zip));
            EXPECT_EQ(e.flags & 1, 1);
            // Compared inside EXPECT_TRUE so that a mismatch does not print 90000 bytes of binary
            // data.
            EXPECT_TRUE(Decrypt(e, password) == data);
            // The header's check byte lets about one wrong password in 256 through;
            // the data it deciphers is then garbage.
            EXPECT_NE(Decrypt(e, "wrong password"), data);
        }
    }
}

TEST(ZipCryptPeers, UnzipAndPythonReadEntriesWeEncrypt) {
    QM_REQUIRE_TOOL("unzip");
    QM_REQUIRE_TOOL("python3");
    TempDir dir;
    const std::string stored = MixedBytes(150000, 12), deflated = MixedBytes(260000, 13);
    for (const std::string& password : {std::string("secret"), kLongPassword, kPeerPasswords[1]}) {
        SCOPED_TRACE(password);
        const auto zip = (dir / "ours.zip").string();
        WriteFile(zip, ZipOf({EncryptedEntry("stored.bin", stored, 0, password),
                              EncryptedEntry("deflated.bin", deflated, 8, password)}));
        if (password.size() < 80) { // the unzip tool's password limit
            EXPECT_TRUE(RunCommand({"unzip", "-p", "-P", password, zip, "stored.bin"}).output ==
                        stored);
            EXPECT_TRUE(RunCommand({"unzip", "-p", "-P", password, zip, "deflated.bin"}).output ==
                        deflated);
        }
        // The password's bytes are restored from the argument even where Python could not decode
        // them. Reading an entry also checks its CRC, so wrong data ends the script with an error
        // code. This reader also covers the long password, which the unzip tool is not given.
        const auto py = RunCommand({"python3", "-c",
                                    "import sys, zipfile\n"
                                    "z = zipfile.ZipFile(sys.argv[1])\n"
                                    "pw = sys.argv[2].encode('utf-8', 'surrogateescape')\n"
                                    "sys.stdout.buffer.write(z.read('stored.bin', pw) + "
                                    "z.read('deflated.bin', pw))\n",
                                    zip, password});
        EXPECT_EQ(py.exitCode, 0);
        EXPECT_TRUE(py.output == stored + deflated);
    }
}

} // namespace
} // namespace qm
