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

// A backend is loaded only while it is enabled and its presence check (if any) holds;
// the check is asked at every load, so a system library that cannot be opened makes
// the backend look missing to its caller.
TEST(LibraryLoader, ABackendLoadsOnlyWhenEnabledAndPresent) {
    const struct {
        const char* name;
        PresenceCheck present;
        bool enabled;
        bool loads;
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
        const ModuleHandle module = LoadLibraryQuiet(c.name);
        EXPECT_EQ(module != nullptr, c.loads) << c.name;
        if (module) {
            EXPECT_EQ(GetProc<int (*)()>(module, "Answer")(), 42) << c.name;
        }
    }
}

TEST(LibraryLoader, EntriesAddedLaterKeepTheBackendsPresenceCheck) {
    RegisterLibrary("later.dll", {{"Answer", AsProc<int (*)()>(Answer)}}, Absent);
    RegisterLibrary("later.dll", {{"Other", AsProc<int (*)()>(Answer)}});
    EXPECT_EQ(LoadLibraryQuiet("LATER.DLL"), nullptr);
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
