#pragma once

#include "resources/texts.h"

#include <QColor>
#include <QIcon>
#include <QImage>

namespace wyrmeld {

// Icon resource numbers of both programs.
inline constexpr int kProgramIcon = 128;
inline constexpr int kWinIcon = 153;
inline constexpr int kRobotIcons[4] = {135, 146, 142, 150};  // robot 1 to 4

inline constexpr int kIconSize = 32;

// The colour of robot n's icon square (1 to 4); robot 4's purple is darker than its arena magenta.
QColor RobotIconColour(int robotNumber);

// The colours of the program icon, in the order they are drawn.
inline constexpr QRgb kProgramIconBackground = 0xFFFFFFFF;
inline constexpr QRgb kProgramIconDiscs[3] = {0xFF000000, 0xFF800000, 0xFF0000FF};  // black, dark red, blue
inline constexpr QRgb kProgramIconGreenBar = 0xFF008000;
inline constexpr QRgb kProgramIconOliveBar = 0xFF808000;
inline constexpr QRgb kWinIconBackground = 0xFF008000;
inline constexpr QRgb kWinIconLetters = 0xFFFFFF00;

// Draws the 32 by 32 picture of an icon: 128 (the program's, whose letters depend on the
// program), 153 (WIN) or a robot icon. Unknown numbers give a transparent picture.
QImage DrawIcon(int iconId, Program program);

// The 16 by 16 form of an icon, in the same colours.
QImage DrawSmallIcon(int iconId, Program program);

// The same picture as an icon; the program icon also carries its 16 by 16 form.
QIcon MakeIcon(int iconId, Program program);

// The viewer's program icon at 32 or 16 pixels: the programs' icon with its own letters.
QImage DrawViewerIcon(int size);

// The three capitals on a program's icon.
QString ProgramIconLetters(Program program);

}  // namespace wyrmeld
