#pragma once
// Loading skin pictures into image controls. A picture that is missing or not a valid
// JPEG picture clears the control; an existing file that cannot be read throws
// platform::FileError.
#include <filesystem>

class QLabel;

namespace qm {

// Clears the picture when the file does not exist or the path names a "Blank" folder or
// file; otherwise shows the picture, or clears it when the file is not a valid picture.
// Nothing for a missing control.
void LoadSkinImage(QLabel* image, const std::filesystem::path& path);
// True when the picture was loaded; false for a missing control or file, and for an
// invalid picture, which clears the control.
bool LoadImageFile(QLabel* image, const std::filesystem::path& path);
// The skin's "TopLeftGrayWhite.jpg", "MidGrayWhite.jpg" and "BottomGrayWhite.jpg", from
// the skin folder only (not from the base skins). Missing controls are skipped.
void LoadSkinBanners(QLabel* topLeft, QLabel* middle, QLabel* bottom);
// "btnBack.jpg" of the program folder.
bool LoadBackImage(QLabel* image);

} // namespace qm
