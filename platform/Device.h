#pragma once

#include "PlatformTypes.h"

// Information about the device. The client runs in a phone-sized portrait window, so the idiom is Phone
// unless a test or a tablet deployment sets another.
class Device {
public:
    static UserInterfaceIdiom userInterfaceIdiom();
    static void setUserInterfaceIdiom(UserInterfaceIdiom idiom);
};
