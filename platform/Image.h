#pragma once

#include <QPixmap>

#include <string>

// Images by name from the application's resources (a Qt resource file; see resources/CMakeLists.txt):
// imageNamed("green_check_thick.png") reads ":/images/green_check_thick.png". Loaded once, then cached.
class Image {
public:
    // The image, or a null pixmap when no resource has that name.
    static QPixmap imageNamed(const std::string& name);
};
