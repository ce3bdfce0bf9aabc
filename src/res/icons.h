#pragma once
#include <QIcon>
#include <QImage>

namespace res {
QImage ApplicationIconImage(); // icon 128: 70 x 70, 24 bits
QIcon ApplicationIcon();
QIcon DocumentIcon();          // icon 129: 32 x 32 and 16 x 16
QIcon AboutToolButtonImage();  // toolbar 128: 16 x 15
} // namespace res
