// Hostile and ordinary skin pictures: every file is either shown whole or cleared.
#include "JpegWriter.h"
#include "QtTestApplication.h"
#include "common/JpegDecoder.h"
#include "common/SkinImages.h"
#include "platform/testing/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

using namespace qm;
using namespace qm::testing;
namespace fs = std::filesystem;

namespace {
// The width is no multiple of 8, so the colour change at x = 20 falls inside the JPEG block of
// columns 16 to 23. Samples must stay clear of that block to meet an unmixed colour.
constexpr int kWidth = 40;
constexpr int kHeight = 30;

// Left half orange, right half teal.
std::uint32_t Halves(int x, int) {
    // The split is fixed at x = 20 whatever size is encoded, so the 8 x 8 pictures further down
    // come out wholly orange.
    return x < kWidth / 2 ? 0xF08020 : 0x208080;
}

std::string Picture(JpegKind kind) {
    return EncodeJpeg(kWidth, kHeight, kind, Halves);
}

// The picture with its frame header claiming other dimensions.
std::string WithDimensions(std::string jpeg, int width, int height) {
    // From the FF byte, the marker takes two bytes, the segment length two and the precision one.
    // The height therefore sits at offsets 5 and 6 and the width at 7 and 8, high byte first: 400
    // becomes 01 90. The loop bound keeps offset 8 inside the string.
    for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        if (jpeg[i] == '\xFF' && (marker == 0xC0 || marker == 0xC2)) {
            jpeg[i + 5] = static_cast<char>(height >> 8);
            jpeg[i + 6] = static_cast<char>(height & 0xFF);
            jpeg[i + 7] = static_cast<char>(width >> 8);
            jpeg[i + 8] = static_cast<char>(width & 0xFF);
            return jpeg;
        }
    }
    // ADD_FAILURE records the failure without leaving the function, so the caller goes on with the
    // unchanged picture.
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

std::string Png() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

bool Near(QRgb pixel, int r, int g, int b) {
    // JPEG is lossy, so each channel may be off by up to 8.
    return std::abs(qRed(pixel) - r) <= 8 && std::abs(qGreen(pixel) - g) <= 8 &&
           std::abs(qBlue(pixel) - b) <= 8;
}

// A visible picture of another size than the test picture tells a cleared label from an untouched
// one.
QPixmap Placeholder() {
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::blue);
    return pixmap;
}

class SkinImageTest : public ::testing::Test {
protected:
    TempDir dir_;
    QLabel image_;
};
} // namespace

TEST_F(SkinImageTest, JpegCorpusIsShownOrCleared) {
    const std::string baseline = Picture(JpegKind::Baseline);
    struct Case {
        const char* name;
        std::string bytes;
        bool shown;
        bool gray = false;
    };
    // The truncated cases cut real data, while the dimension cases change only the header. "larger
    // than its data" claims 400 x 300 over the data of 40 x 30.
    const Case cases[] = {
        {"baseline", baseline, true},
        {"progressive", Picture(JpegKind::Progressive), true},
        {"grayscale", Picture(JpegKind::Grayscale), true, true},
        {"cmyk", Picture(JpegKind::Cmyk), true},
        {"truncated", baseline.substr(0, baseline.size() / 2), false},
        {"no end marker", baseline.substr(0, baseline.size() - 2), false},
        {"header only", baseline.substr(0, 200), false},
        {"png", Png(), false},
        {"empty", "", false},
        {"start marker only", "\xFF\xD8", false},
        {"garbage", "\xFF\xD8\xFF\xC0" + std::string(300, '\xA5'), false},
        {"absurd dimensions", WithDimensions(baseline, 65000, 65000), false},
        {"too many pixels", WithDimensions(baseline, 16000, 16000), false},
        {"zero width", WithDimensions(baseline, 0, kHeight), false},
        {"larger than its data", WithDimensions(baseline, 400, 300), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The PNG bytes get a .jpg name too, so they must be refused for their content.
        const fs::path file = dir_ / (std::string(c.name) + ".jpg");
        WriteFile(file, c.bytes);
        // The label is shared by all cases; without a fresh placeholder, a picture left by an
        // earlier case could pass for this one's result.
        image_.setPixmap(Placeholder());
        LoadSkinImage(&image_, file);
        const QImage shown = image_.pixmap().toImage();
        if (!c.shown) {
            EXPECT_TRUE(shown.isNull());
            EXPECT_FALSE(LoadImageFile(&image_, file));
            continue;
        }
        // This must stop the test on a mismatch, because the pixel reads below need the full size.
        ASSERT_EQ(shown.size(), QSize(kWidth, kHeight));
        if (c.gray) {
            // Both samples expect 0x80, the green value the two colours share. A weighted
            // brightness would give about 150 for the orange.
            EXPECT_TRUE(Near(shown.pixel(5, 5), 0x80, 0x80, 0x80));
            EXPECT_TRUE(Near(shown.pixel(35, 25), 0x80, 0x80, 0x80));
        } else {
            EXPECT_TRUE(Near(shown.pixel(5, 5), 0xF0, 0x80, 0x20));
            EXPECT_TRUE(Near(shown.pixel(35, 25), 0x20, 0x80, 0x80));
        }
        EXPECT_TRUE(LoadImageFile(&image_, file));
    }
}

TEST_F(SkinImageTest, MissingBlankAndMisnamedFiles) {
    const std::string jpeg = Picture(JpegKind::Baseline);
    WriteFile(dir_ / "Skin/Banner.JPG", jpeg);
    WriteFile(dir_ / "Blank/banner.jpg", jpeg);
    // Valid JPEG data under a .png name: here the name has to cause the refusal.
    WriteFile(dir_ / "Skin/banner.png", jpeg);
    fs::create_directories(dir_ / "Skin/folder.jpg");

    // Folder and file are spelled in another case than on disk, and the picture must still be
    // found.
    LoadSkinImage(&image_, dir_ / "skin/banner.jpg");
    EXPECT_FALSE(image_.pixmap().isNull());

    // Blank/banner.jpg holds a valid picture, yet LoadSkinImage must clear the label for it.
    // LoadImageFile shows the same file below.
    for (const char* path :
         {"Skin/missing.jpg", "Blank/banner.jpg", "Skin/banner.png", "Skin/folder.jpg"}) {
        image_.setPixmap(Placeholder());
        LoadSkinImage(&image_, dir_ / path);
        EXPECT_TRUE(image_.pixmap().isNull()) << path;
    }

    image_.setPixmap(Placeholder());
    EXPECT_FALSE(LoadImageFile(&image_, dir_ / "Skin/missing.jpg"));
    EXPECT_FALSE(image_.pixmap().isNull()) << "a missing file leaves the picture";
    EXPECT_TRUE(LoadImageFile(&image_, dir_ / "Blank/banner.jpg"));
    EXPECT_FALSE(LoadImageFile(nullptr, dir_ / "Skin/Banner.JPG"));
    // Passes if the call simply returns without a label to fill.
    LoadSkinImage(nullptr, dir_ / "Skin/Banner.JPG");
}

TEST(JpegDecoder, RefusesPicturesBeyondTheCapsBeforeDecoding) {
    const std::string baseline = EncodeJpeg(8, 8, JpegKind::Baseline, Halves);
    EXPECT_TRUE(DecodeJpeg(baseline));
    // One pixel high, this picture is small in area and aims at the side limit; the next one
    // claims 67,108,864 pixels and aims at the area.
    EXPECT_FALSE(DecodeJpeg(WithDimensions(baseline, kMaxJpegSide + 1, 1)));
    EXPECT_FALSE(DecodeJpeg(WithDimensions(baseline, 8192, 8192)));
}

TEST(JpegDecoder, RefusesPicturesOfTooManyScans) {
    // The sums are the scan counts expected for the two calls: 253 with argument 3 and 316 with
    // argument 4. If the cap moves out of that gap, the build stops here instead of the test
    // losing its meaning.
    static_assert(1 + 63 * 4 < kMaxJpegScans && 1 + 63 * 5 > kMaxJpegScans);
    EXPECT_TRUE(DecodeJpeg(EncodeGrayInManyScans(16, 16, 3)));
    EXPECT_FALSE(DecodeJpeg(EncodeGrayInManyScans(16, 16, 4)));
}
