#include "platform/LibraryLoader.h"
#include "platform/SystemLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qm::platform {
namespace {

int Answer() {
    return 42;
}
bool Present() {
    return true;
}
bool Absent() {
    return false;
}

// An entry point is found only while its backend is enabled and the presence check
// of its entries (if any) holds; the check is asked at each look-up, so a system
// library that cannot be opened makes those entries look missing to their caller.
TEST(LibraryLoader, AnEntryIsFoundOnlyWhenEnabledAndPresent) {
    const struct {
        const char* name;
        PresenceCheck present;
        bool enabled;
        bool found;
    } cases[] = {
        {"plain.dll", nullptr, true, true},
        {"present.dll", Present, true, true},
        {"absent.dll", Absent, true, false},
        {"disabled.dll", nullptr, false, false},
        {"disabledpresent.dll", Present, false, false},
    };
    for (const auto& c : cases) {
        RegisterLibrary(c.name, {{"Answer", AsProc<int (*)()>(Answer)}}, c.present);
        SetLibraryEnabled(c.name, c.enabled);
        const auto answer = GetProc<int (*)()>(LoadLibraryQuiet(c.name), "Answer");
        EXPECT_EQ(answer != nullptr, c.found) << c.name;
        if (answer) {
            EXPECT_EQ(answer(), 42) << c.name;
        }
    }
}

// Two registrations under one name, one needing a library that is missing: only its
// own entries are missing.
TEST(LibraryLoader, APresenceCheckCoversTheEntriesRegisteredWithIt) {
    RegisterLibrary("shared.dll", {{"Needs", AsProc<int (*)()>(Answer)}}, Absent);
    RegisterLibrary("SHARED.DLL", {{"Own", AsProc<int (*)()>(Answer)}});
    const ModuleHandle module = LoadLibraryQuiet("shared.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "Needs"), nullptr);
    EXPECT_NE(GetProcAddress(module, "Own"), nullptr);
}

TEST(SystemLibrary, AnEntryPointIsBoundByNameAndAMissingLibraryIsNull) {
    void* libc = OpenSystemLibrary("libc.so.6");
    ASSERT_NE(libc, nullptr);
    decltype(&std::strlen) length = nullptr;
    ASSERT_TRUE(BindSystemSymbol(libc, "strlen", length));
    EXPECT_EQ(length("four"), 4u);
    EXPECT_FALSE(BindSystemSymbol(libc, "no_such_entry_point", length));
    EXPECT_EQ(length, nullptr);
    EXPECT_EQ(OpenSystemLibrary("libno-such-library.so.0"), nullptr);
    EXPECT_EQ(FindSystemSymbol(nullptr, "strlen"), nullptr);
}

} // namespace
} // namespace qm::platform
