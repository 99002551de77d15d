#pragma once
// Small helpers for the engine's stream and coder tests.
#include "archive/core/MemoryStream32.h"
#include "platform/EventPump.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qm::testing {

// A memory stream holding bytes, positioned at 0.
inline std::unique_ptr<TMemoryStream32> MemoryWith(const std::string& bytes) {
    auto stream = std::make_unique<TMemoryStream32>();
    stream->WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    stream->SetPosition(0);
    return stream;
}

inline std::string ContentOf(TMemoryStream32& stream) {
    return std::string(static_cast<const char*>(stream.Memory()),
                       static_cast<size_t>(stream.GetSize()));
}

// Deterministic bytes: runs of text, repeats and noise, so deflate sees both
// compressible and incompressible stretches.
inline std::string MixedBytes(size_t size, std::uint32_t seed = 1) {
    std::string out;
    out.reserve(size);
    std::uint32_t x = seed;
    auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    static const std::string text = "The quick brown fox jumps over the lazy dog. 0123456789\n";
    while (out.size() < size) {
        const std::uint32_t kind = next() >> 30;
        const size_t run = 1 + (next() >> 20) % 3000;
        for (size_t i = 0; i < run && out.size() < size; ++i) {
            if (kind == 0)
                out.push_back(static_cast<char>(next() >> 24));
            else if (kind == 1)
                out.push_back(text[i % text.size()]);
            else
                out.push_back(static_cast<char>('a' + (next() >> 28)));
        }
    }
    return out;
}

// Deterministic bytes that deflate cannot shrink.
inline std::string NoiseBytes(size_t size, std::uint32_t seed = 1) {
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    return out;
}

// Runs a scripted step at every pump call.
class ScriptedPump : public platform::EventPump {
public:
    explicit ScriptedPump(std::function<void(int call)> step = {}) : step_(std::move(step)) {}
    void ProcessEvents() override {
        ++calls;
        if (step_) step_(calls);
    }
    int calls = 0;

private:
    std::function<void(int)> step_;
};

} // namespace qm::testing
