/*
 * Holds the interface idiom in one process-wide variable, Phone until set.
 */
#include "Device.h"

namespace {
UserInterfaceIdiom g_idiom = UserInterfaceIdiom::Phone;
}

UserInterfaceIdiom Device::userInterfaceIdiom() {
    return g_idiom;
}

void Device::setUserInterfaceIdiom(UserInterfaceIdiom idiom) {
    g_idiom = idiom;
}
