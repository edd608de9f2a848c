#pragma once

#include <stdexcept>
#include <string>

// Raised by a base-class operation that a subclass must supply. A programming error: nothing catches it.
// name() is always "Missing method implementation"; what() is the reason, naming the operation and the base
// class ("newListRow must be implemented in the VeltoSessionBasedDataSource subclass").
class VeltoMissingMethodImplementation : public std::logic_error {
public:
    static constexpr const char* exceptionName = "Missing method implementation";

    explicit VeltoMissingMethodImplementation(const std::string& reason);

    const char* name() const noexcept { return exceptionName; }
    const char* reason() const noexcept { return what(); }
};
