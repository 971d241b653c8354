#pragma once

#include <QColor>

// The colours that carry a meaning in the kit's drawing.
namespace KitColors {
inline const QColor white{0xFF, 0xFF, 0xFF};
inline const QColor black{0x00, 0x00, 0x00};
// Surfaces of buttons, dialogs and the checkerboard's second colour.
inline const QColor grey{0xC3, 0xC3, 0xC3};
inline const QColor bevelLight{0xB1, 0xB1, 0xB1};
inline const QColor bevelDark{0x7E, 0x7E, 0x7E};
// Title bars, the header, lit indicator bars and the button spinner.
inline const QColor darkBlue{0x02, 0x00, 0x7F};
inline const QColor unlitBar{0x73, 0x73, 0x73};
inline const QColor green{0x00, 0x80, 0x00};
inline const QColor blue{0x00, 0x00, 0xFF};
}  // namespace KitColors
