/*
 * Collects plain messages and errors in one list, in the order they arrive, each text copied out
 * of its view, so that a test can compare the list with the entries it expects.
 */
#pragma once
#include "platform/UserMessages.h"

#include <string>
#include <vector>

namespace qm::testing {

// Keeps every message instead of showing it.
class RecordingMessages final : public platform::UserMessages {
public:
    struct Entry {
        bool error;
        std::string text;
        bool operator==(const Entry&) const = default;
    };
    void ShowMessage(std::string_view text) override {
        entries.push_back({false, std::string(text)});
    }
    void ShowError(std::string_view text) override { entries.push_back({true, std::string(text)}); }

    std::vector<Entry> entries;
};

} // namespace qm::testing
