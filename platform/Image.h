#pragma once

#include <QPixmap>

#include <string>

// Images by name from the application's resources (a Qt resource file; see resources/CMakeLists.txt):
// imageNamed("green_check_thick.png") reads ":/images/green_check_thick.png". Loaded once, then cached.
// Called on the GUI thread only.
class Image {
public:
    // The image, or a null pixmap when no resource has that name.
    static QPixmap imageNamed(const std::string& name);

    // Starts decoding the image on a worker thread and returns at once, so that decoding a large picture
    // overlaps the building of the screen that shows it; the first imageNamed() for it then takes the decoded
    // image, waiting for the rest of the decoding if need be. Does nothing for an image already loaded or
    // being loaded. The pixels are the same as imageNamed() alone would give.
    static void prepareImageNamed(const std::string& name);

    // Whether a resource has that name. Does not wait for an image still being decoded: for one, the answer
    // is whether its file exists (a file that then fails to decode draws nothing); otherwise it is
    // !imageNamed(name).isNull().
    static bool hasImageNamed(const std::string& name);
};
