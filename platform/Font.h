#pragma once

#include <QFont>

// Fonts by size in points (one point is one device-independent pixel), in the system face (DejaVu Sans, which
// the offscreen platform renders too). The size is scaled by the text size of the visit (Appearance).
class Font {
public:
    static QFont systemFontOfSize(double size);
    static QFont boldSystemFontOfSize(double size);
};
