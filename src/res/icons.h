#pragma once
#include <QIcon>
#include <QImage>

namespace res {
inline constexpr int kApplicationIconSize = 70;
QImage ApplicationIconImage(); // icon 128: 70 x 70, 24 bits
// The same picture at size x size pixels (the desktop's icon theme sizes), 32 bits.
QImage ApplicationIconImage(int size);
QIcon ApplicationIcon();
QIcon DocumentIcon();          // icon 129: 32 x 32 and 16 x 16
QIcon AboutToolButtonImage();  // toolbar 128: 16 x 15
} // namespace res
