#pragma once
// Traditional zip encryption: a stream cipher over three 32-bit keys set up from the
// password, and the 12-byte encryption header in front of an entry's data whose last
// byte lets a reader reject a wrong password before decoding.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm {

class TZipKeys {
public:
    // Fresh keys, then every byte of the password in order.
    void InitKeys(std::string_view password);
    void UpdateKeys(std::uint8_t c);
    std::uint8_t DecryptByte() const;
    std::uint8_t EncryptByte(std::uint8_t plain);
    void EncryptBuffer(void* buffer, std::size_t length);
    void DecryptBuffer(void* buffer, std::size_t length);

    std::uint32_t Key0 = 0x12345678u;
    std::uint32_t Key1 = 0x23456789u;
    std::uint32_t Key2 = 0x34567890u;
};

using TEncryptionHeader = std::array<std::uint8_t, 12>;

// Bit 3 of the zip general-purpose flags: sizes and CRC follow the entry's data.
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;

// Sets the keys from password and returns the encrypted header: ten random bytes from
// the system's generator, then bits 16-23 and 24-31 of checkValue (the entry's CRC-32).
// The keys are then ready to encrypt the entry's data.
TEncryptionHeader MakeEncryptionHeader(TZipKeys& keys, std::string_view password,
                                       std::uint32_t checkValue);

// Decrypts a stored header with password and tests its last byte: against the high
// byte of dosTime when flags has the data-descriptor bit, else of crc. An empty
// password never passes. On success the keys are ready to decrypt the entry's data.
bool CheckEncryptionHeader(TZipKeys& keys, const TEncryptionHeader& header, std::uint16_t flags,
                           std::uint32_t crc, std::uint16_t dosTime, std::string_view password);

} // namespace qm
