#include "common/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace qm {

namespace {
// Everything the decoder touches lives here, so a jump out of libjpeg skips no
// destructor and leaves no local variable stale.
struct DecodeState {
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf failed{};
    jpeg_decompress_struct cinfo{};
    std::vector<JSAMPLE> row;
    RgbImage image;
};

DecodeState& StateOf(j_common_ptr cinfo) {
    return *static_cast<DecodeState*>(cinfo->client_data);
}

[[noreturn]] void OnError(j_common_ptr cinfo) {
    std::longjmp(StateOf(cinfo).failed, 1);
}

// A warning means corrupt or missing data (libjpeg would fill the gap with gray): the
// picture is not whole.
void OnMessage(j_common_ptr cinfo, int level) {
    if (level < 0) std::longjmp(StateOf(cinfo).failed, 1);
}

// A progressive picture may hold any number of scans, each a pass over the whole image.
void OnProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->input_scan_number > kMaxJpegScans)
        std::longjmp(StateOf(cinfo).failed, 1);
}

bool WithinCaps(const jpeg_decompress_struct& c) {
    return c.image_width > 0 && c.image_height > 0 && c.image_width <= kMaxJpegSide &&
           c.image_height <= kMaxJpegSide &&
           static_cast<std::int64_t>(c.image_width) * c.image_height <= kMaxJpegPixels;
}

// Inverted CMYK, as Adobe's writers store it: 255 means no ink.
void CmykToRgb(const JSAMPLE* in, std::uint8_t* out, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
        const int k = in[3];
        out[0] = static_cast<std::uint8_t>(in[0] * k / 255);
        out[1] = static_cast<std::uint8_t>(in[1] * k / 255);
        out[2] = static_cast<std::uint8_t>(in[2] * k / 255);
    }
}

// Runs the decoder; false when libjpeg reported an error or the picture is refused.
bool Decode(DecodeState& s, std::string_view data) {
    jpeg_decompress_struct& c = s.cinfo;
    c.err = jpeg_std_error(&s.errors);
    c.client_data = &s;
    s.errors.error_exit = OnError;
    s.errors.emit_message = OnMessage;
    if (setjmp(s.failed)) return false;
    jpeg_create_decompress(&c);
    c.mem->max_memory_to_use = kMaxJpegWorkMemory;
    s.progress.progress_monitor = OnProgress;
    c.progress = &s.progress;
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK || !WithinCaps(c)) return false;

    const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    c.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&c);
    if (c.output_components != (cmyk ? 4 : 3)) return false;

    s.image.width = static_cast<int>(c.output_width);
    s.image.height = static_cast<int>(c.output_height);
    const size_t stride = size_t{c.output_width} * 3;
    s.image.pixels.resize(stride * c.output_height);
    s.row.resize(size_t{c.output_width} * static_cast<size_t>(c.output_components));
    while (c.output_scanline < c.output_height) {
        std::uint8_t* out = s.image.pixels.data() + stride * c.output_scanline;
        JSAMPROW target = cmyk ? s.row.data() : out;
        if (jpeg_read_scanlines(&c, &target, 1) != 1) return false;
        if (cmyk) CmykToRgb(s.row.data(), out, c.output_width);
    }
    jpeg_finish_decompress(&c);
    return true;
}
} // namespace

std::optional<RgbImage> DecodeJpeg(std::string_view data) {
    DecodeState state;
    const bool ok = Decode(state, data);
    jpeg_destroy_decompress(&state.cinfo);
    if (!ok) return std::nullopt;
    return std::move(state.image);
}

} // namespace qm
