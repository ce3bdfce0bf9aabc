#pragma once
#include <QIcon>
#include <QImage>

namespace res {
// Icon 128: a round microscope field, transparent around it, `size` pixels square.
QImage ApplicationIconImage(int size = 70);
QIcon ApplicationIcon();
QIcon DocumentIcon();          // icon 129: 32 x 32 and 16 x 16
QIcon AboutToolButtonImage();  // toolbar 128: 16 x 15
} // namespace res
