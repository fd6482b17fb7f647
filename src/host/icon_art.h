// The program icon, drawn at run time (the same picture as
// data/icons/quibelicon.svg, which the desktop installs).
#pragma once

#include <QIcon>
#include <QImage>

namespace quibel {

// The icon on a square image of `size` pixels.
QImage quibel_icon_image(int size);
// The icon at the usual sizes.
QIcon quibel_icon();

} // namespace quibel
