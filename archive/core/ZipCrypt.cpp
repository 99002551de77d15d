/*
 * Encrypts and decrypts zip entries byte by byte by XOR with a key stream. The keys advance with
 * each plain byte, so both directions produce the same stream only when they start from the same
 * password and take the bytes in the same order. The 12-byte header goes through the cipher first,
 * and the entry's data follows on the same keys without another InitKeys between them.
 */
#include "archive/core/ZipCrypt.h"

#include "archive/core/Crc.h"
#include "archive/core/EngineError.h"

#include <cerrno>
#include <sys/random.h>

namespace qm {

void TZipKeys::InitKeys(std::string_view password) {
    *this = TZipKeys{};
    for (const char c : password)
        UpdateKeys(static_cast<std::uint8_t>(c));
}

void TZipKeys::UpdateKeys(std::uint8_t c) {
    Key0 = Crc32Step(Key0, c);
    Key1 = (Key1 + (Key0 & 0xFF)) * 134775813u + 1;
    Key2 = Crc32Step(Key2, static_cast<std::uint8_t>(Key1 >> 24));
}

std::uint8_t TZipKeys::DecryptByte() const {
    // t stays below 65536, so the product fits in 32 bits. For a fresh Key2 of 0x34567890, t is
    // 0x7892 and the result is 0xAB.
    const std::uint32_t t = (Key2 & 0xFFFF) | 2;
    return static_cast<std::uint8_t>((t * (t ^ 1)) >> 8);
}

std::uint8_t TZipKeys::EncryptByte(std::uint8_t plain) {
    const std::uint8_t k = DecryptByte();
    UpdateKeys(plain);
    return plain ^ k;
}

void TZipKeys::EncryptBuffer(void* buffer, std::size_t length) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    for (std::size_t i = 0; i < length; ++i)
        p[i] = EncryptByte(p[i]);
}

void TZipKeys::DecryptBuffer(void* buffer, std::size_t length) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    for (std::size_t i = 0; i < length; ++i) {
        p[i] ^= DecryptByte();
        // The keys take the decrypted byte, just as EncryptByte feeds them the plain one, so the
        // XOR has to come first.
        UpdateKeys(p[i]);
    }
}

namespace {
void FillRandom(std::uint8_t* buffer, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        // A call may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on until the buffer is full.
        const ssize_t n = ::getrandom(buffer + done, length - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EngineError(msgUnknownError, "no random bytes from the system");
        }
        done += static_cast<std::size_t>(n);
    }
}
} // namespace

TEncryptionHeader MakeEncryptionHeader(TZipKeys& keys, std::string_view password,
                                       std::uint32_t checkValue) {
    TEncryptionHeader header;
    FillRandom(header.data(), 10);
    // A checkValue of 0xA1B2C3D4 puts 0xB2 here and 0xA1 in the last byte, the one
    // CheckEncryptionHeader compares.
    header[10] = static_cast<std::uint8_t>(checkValue >> 16);
    header[11] = static_cast<std::uint8_t>(checkValue >> 24);
    keys.InitKeys(password);
    keys.EncryptBuffer(header.data(), header.size());
    return header;
}

bool CheckEncryptionHeader(TZipKeys& keys, const TEncryptionHeader& header, std::uint16_t flags,
                           std::uint32_t crc, std::uint16_t dosTime, std::string_view password) {
    if (password.empty()) return false;
    keys.InitKeys(password);
    TEncryptionHeader plain = header;
    keys.DecryptBuffer(plain.data(), plain.size());
    const std::uint8_t expected = (flags & kFlagDataDescriptor)
                                      ? static_cast<std::uint8_t>(dosTime >> 8)
                                      : static_cast<std::uint8_t>(crc >> 24);
    return plain[11] == expected;
}

} // namespace qm
