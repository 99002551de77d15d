#pragma once
// Writes JPEG pictures with libjpeg, to build test pictures of every kind.
#include <cstdint>
#include <functional>
#include <string>

namespace qm::testing {

enum class JpegKind { Baseline, Progressive, Grayscale, Cmyk };

// The colour of pixel (x, y): red, green, blue in the low three bytes (0xRRGGBB).
// Grayscale takes the green byte; Cmyk writes inverted CMYK (255 = no ink) of the colour.
using PixelFunction = std::function<std::uint32_t(int x, int y)>;

std::string EncodeJpeg(int width, int height, JpegKind kind, const PixelFunction& pixel,
                       int quality = 95);

} // namespace qm::testing
