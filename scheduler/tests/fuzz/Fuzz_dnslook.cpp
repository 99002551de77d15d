// The DNS look-up window's progress receiver over any text.
#include "scheduler/DNSLookReceiver.h"

#include <cstdint>
#include <string>

namespace {

// Shows nothing and starts with Stop held down, so the receiver's answer to Stop can be checked; a
// negative progress count traps.
class QuietView final : public qm::DNSLookView {
public:
    void ProcessEvents() override {}
    bool StopDown() const override { return down; }
    void ReleaseStop() override { down = false; }
    void SetStatus(std::string_view) override {}
    void SetProgress(int complete, int total) override {
        if (complete < 0 || total < 0) __builtin_trap();
    }
    void SetComment(std::string_view) override {}
    void SetThreadStatus(std::string_view) override {}
    void ShowMessage(std::string_view) override {}
    void ReleaseStart() override {}
    bool down = true;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QuietView view;
    qm::DNSLookReceiver receiver;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The first text finds Stop down, so the answer must be 1 and Stop must be released; the same
    // text again finds it up and must get 0, whatever its bytes are.
    if (receiver.CopyData(view, text) != 1) __builtin_trap();
    if (receiver.CopyData(view, text) != 0) __builtin_trap();
    return 0;
}
