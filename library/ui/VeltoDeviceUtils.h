#pragma once

// Three questions about the device (none of the voting screens asks them).
class VeltoDeviceUtils {
public:
    // The device's interface idiom is Pad.
    static bool isiPad();
    // The device's interface idiom is Phone.
    static bool isiPhone();
    // The application can open "tel://" URLs.
    static bool canDialPhoneNumbers();
};
