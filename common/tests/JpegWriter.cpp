/*
 * Encodes pictures in memory with libjpeg, taking each pixel's colour from a callback. Encode does
 * the work for both public functions: it sets up the compressor, gets one scanline at a time from
 * Row and returns the finished file as a string. EncodeJpeg passes an empty scan script, while
 * EncodeGrayInManyScans builds its own.
 */
#include "JpegWriter.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace qm::testing {

namespace {
// Test pictures are well formed; an encoder error is a broken test.
[[noreturn]] void Abort(j_common_ptr) {
    // libjpeg does not allow error_exit to return, so the process ends here.
    std::abort();
}

std::vector<JSAMPLE> Row(int width, int y, JpegKind kind, const PixelFunction& pixel) {
    std::vector<JSAMPLE> row;
    for (int x = 0; x < width; ++x) {
        const std::uint32_t c = pixel(x, y);
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        switch (kind) {
        case JpegKind::Grayscale:
            row.push_back(static_cast<JSAMPLE>(g));
            break;
        case JpegKind::Cmyk:
            // Cyan ink is 255 - red, stored inverted as red again; no black ink.
            row.insert(row.end(), {static_cast<JSAMPLE>(r), static_cast<JSAMPLE>(g),
                                   static_cast<JSAMPLE>(b), 255});
            break;
        default:
            row.insert(row.end(),
                       {static_cast<JSAMPLE>(r), static_cast<JSAMPLE>(g), static_cast<JSAMPLE>(b)});
        }
    }
    return row;
}
std::string Encode(int width, int height, JpegKind kind, const PixelFunction& pixel, int quality,
                   const std::vector<jpeg_scan_info>& script) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it. jpeg_std_error fills in the whole table, so error_exit is replaced after it.
    c.err = jpeg_std_error(&errors);
    errors.error_exit = Abort;
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself, and the caller has to free it.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = kind == JpegKind::Grayscale ? 1 : kind == JpegKind::Cmyk ? 4 : 3;
    c.in_color_space = kind == JpegKind::Grayscale ? JCS_GRAYSCALE
                       : kind == JpegKind::Cmyk    ? JCS_CMYK
                                                   : JCS_RGB;
    // Reads the input colour space, so that must be set first. It also resets the other
    // parameters, so quality, progression and scan script have to follow.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (kind == JpegKind::Progressive) jpeg_simple_progression(&c);
    if (!script.empty()) {
        // libjpeg keeps only this pointer; the script must live until compression is finished.
        c.scan_info = script.data();
        c.num_scans = static_cast<int>(script.size());
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        std::vector<JSAMPLE> row = Row(width, static_cast<int>(c.next_scanline), kind, pixel);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    // Buffer and size are final only after this call, so the bytes are copied after it.
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}
} // namespace

std::string EncodeJpeg(int width, int height, JpegKind kind, const PixelFunction& pixel,
                       int quality) {
    return Encode(width, height, kind, pixel, quality, {});
}

std::string EncodeGrayInManyScans(int width, int height, int bits) {
    // The first scan sends the DC coefficient at full precision.
    std::vector<jpeg_scan_info> script{{1, {0}, 0, 0, 0, 0}};
    for (int band = 1; band < 64; ++band) {
        // With bits = 2 each band gets a scan without its two low bits, then refinements 2 to 1
        // and 1 to 0. That is 3 scans a band and 1 + 63 * 3 = 190 in all.
        script.push_back({1, {0}, band, band, 0, bits});
        for (int bit = bits; bit > 0; --bit)
            script.push_back({1, {0}, band, band, bit, bit - 1});
    }
    // The factor repeats x ^ y in all three colour bytes: x = 5, y = 3 gives 0x060606.
    return Encode(
        width, height, JpegKind::Grayscale, [](int x, int y) { return (x ^ y) * 0x10101u; }, 95,
        script);
}

} // namespace qm::testing
