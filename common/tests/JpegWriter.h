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

// A gray progressive picture that sends every AC coefficient band in its own scan, first
// without its `bits` low bits and then one refinement scan per bit: 1 + 63 * (bits + 1)
// scans.
std::string EncodeGrayInManyScans(int width, int height, int bits);

} // namespace qm::testing
