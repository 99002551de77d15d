#pragma once
// Extracts or tests the entries of zip archives: stored and deflated data, with or
// without traditional encryption and enciphered headers, chosen through the central
// directory or, when it is missing, the local headers.
#include "archive/core/UnBase.h"

namespace qm {

// The message of an entry whose method the reader cannot decode.
inline constexpr int msgUnsupportedMethod = 25326;
// The message of an entry whose local name differs from the central one.
inline constexpr int msgLocalNameDiffers = 25248;

class TUnZip : public TUnBase {
protected:
    void ExtractIt(std::unique_ptr<TFileStream32>& stream) override;
    bool CheckPassword(const TEncryptionHeader& header) override;

private:
    struct Item {
        TZipCentralHeader central;
        std::string name;
    };
    // Keeps a selected entry and adds it to the run's newest date and totals.
    void AddItem(std::vector<Item>& items, Item item);
    std::vector<Item> SelectFromDirectory(TFileStream32& archive);
    std::vector<Item> SelectFromLocalHeaders(TFileStream32& archive);
    void ExtractEntry(TFileStream32& archive, const Item& item);
    void Decode(TFileStream32& archive, platform::FileHandle handle, const TZipCentralHeader& c,
                const std::string& name);

    TZipLocalHeader local_{};
};

// The same reader for jar archives: folders are told by a trailing separator.
class TUnJar : public TUnZip {};

} // namespace qm
