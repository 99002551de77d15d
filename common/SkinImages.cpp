/*
 * Puts JPEG files onto QLabel controls. A path is first looked up with FindPathNoCase, then
 * ShowPicture has ReadPicture check and decode the file and sets or clears the label by the
 * result. LoadSkinImage and LoadImageFile differ when no file is found: the first clears the
 * label, the second leaves it as it was and returns false.
 */
#include "common/SkinImages.h"

#include "common/JpegDecoder.h"
#include "common/Skin.h"
#include "platform/FileUtil.h"
#include "platform/PathNoCase.h"
#include "platform/ProgramFolder.h"
#include "platform/Text.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace qm {

namespace fs = std::filesystem;

namespace {
// Skin pictures are small; a bigger file is not read at all.
constexpr std::uintmax_t kMaxPictureFileSize = 64 * 1024 * 1024;

bool IsJpegName(const fs::path& path) {
    const std::string ext = platform::ToLowerAscii(path.extension().string());
    return ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".jfif";
}

QImage ReadPicture(const fs::path& file) {
    std::error_code ec;
    // The error_code form reports through ec instead of throwing, so a file whose size cannot be
    // read ends as a null image.
    const auto size = fs::file_size(file, ec);
    if (ec || size > kMaxPictureFileSize || !IsJpegName(file)) return {};
    const auto data = platform::ReadFileIfExists(file);
    const auto decoded = data ? DecodeJpeg(*data) : std::nullopt;
    if (!decoded) return {};
    // This QImage only borrows the decoder's buffer, so copy() must run before decoded goes away.
    // The explicit row length is needed because QImage otherwise expects rows padded to 4 bytes: 5
    // pixels take 15 bytes here, not 16.
    return QImage(decoded->pixels.data(), decoded->width, decoded->height, decoded->width * 3,
                  QImage::Format_RGB888)
        .copy();
}

// Shows the picture of an existing file; false (and a cleared control) when invalid.
bool ShowPicture(QLabel& image, const fs::path& file) {
    const QImage picture = ReadPicture(file);
    if (picture.isNull()) {
        image.clear();
        return false;
    }
    image.setPixmap(QPixmap::fromImage(picture));
    return true;
}

// The separator ties the match to the start of a name: "a/Blank/x.jpg" matches, "a/myBlank.jpg"
// does not.
bool NamesBlank(const fs::path& path) {
    const std::string& text = path.native();
    return text.find("\\Blank") != std::string::npos || text.find("/Blank") != std::string::npos;
}
} // namespace

void LoadSkinImage(QLabel* image, const fs::path& path) {
    if (!image) return;
    const auto file = platform::FindPathNoCase(path);
    if (!file || NamesBlank(path))
        image->clear();
    else
        ShowPicture(*image, *file);
}

bool LoadImageFile(QLabel* image, const fs::path& path) {
    if (!image) return false;
    const auto file = platform::FindPathNoCase(path);
    return file && ShowPicture(*image, *file);
}

void LoadSkinBanners(QLabel* topLeft, QLabel* middle, QLabel* bottom) {
    const fs::path folder = GetSkinFolder();
    LoadSkinImage(topLeft, folder / "TopLeftGrayWhite.jpg");
    LoadSkinImage(middle, folder / "MidGrayWhite.jpg");
    LoadSkinImage(bottom, folder / "BottomGrayWhite.jpg");
}

bool LoadBackImage(QLabel* image) {
    return LoadImageFile(image, platform::ProgramFolder() / "btnBack.jpg");
}

} // namespace qm
