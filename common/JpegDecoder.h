#pragma once
// Decoding JPEG pictures with libjpeg. Hostile files are refused, never fatal: decoder
// errors come back as an empty result, and a picture may not exceed the size caps.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qm {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // red, green, blue per pixel, rows top to bottom
};

inline constexpr int kMaxJpegSide = 16384;
inline constexpr std::int64_t kMaxJpegPixels = 16 * 1024 * 1024;
inline constexpr long kMaxJpegWorkMemory = 256L * 1024 * 1024;
inline constexpr int kMaxJpegScans = 256;

// Baseline and progressive pictures in gray, YCbCr/RGB, CMYK or YCCK; gray and CMYK
// come back as RGB. Empty for data that is not a whole, valid picture (corrupt or
// truncated data included) or that exceeds the caps.
std::optional<RgbImage> DecodeJpeg(std::string_view data);

} // namespace qm
