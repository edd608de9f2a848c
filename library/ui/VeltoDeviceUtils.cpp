/*
 * The idiom checks compare the current interface idiom; dialling needs a shared application that
 * can open a tel URL.
 */
#include "VeltoDeviceUtils.h"

#include "Application.h"
#include "Device.h"

bool VeltoDeviceUtils::isiPad() {
    return Device::userInterfaceIdiom() == UserInterfaceIdiom::Pad;
}

bool VeltoDeviceUtils::isiPhone() {
    return Device::userInterfaceIdiom() == UserInterfaceIdiom::Phone;
}

bool VeltoDeviceUtils::canDialPhoneNumbers() {
    const Application* application = Application::sharedApplication();
    return application != nullptr && application->canOpenURL("tel://");
}
