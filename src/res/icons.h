#pragma once
#include <QIcon>
#include <QImage>

namespace res {
inline constexpr int kApplicationIconSize = 70;
// Icon 128: a round microscope field, transparent around it, `size` pixels square (the
// desktop's icon theme sizes too).
QImage ApplicationIconImage(int size = kApplicationIconSize);
QIcon ApplicationIcon();
QIcon DocumentIcon();          // icon 129: 32 x 32 and 16 x 16
QIcon AboutToolButtonImage();  // toolbar 128: 16 x 15
} // namespace res
