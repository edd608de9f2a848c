#pragma once

#include <string>

// What a PIN pad asks when its code is submitted. The pad calls all three; a delegate implements all three.
class VeltoPinPadDelegate {
public:
    virtual ~VeltoPinPadDelegate() = default;
    // First, at every submit; false makes the pad ignore the submit entirely.
    virtual bool shouldValidatePIN() = 0;
    // After shouldValidatePIN answered true, with the code as typed (possibly empty or short).
    virtual bool isPinValid(const std::string& pin) = 0;
    // After isPinValid answered true; the delegate keeps what it needs of the code from isPinValid.
    virtual void validPinSubmitted() = 0;
};
