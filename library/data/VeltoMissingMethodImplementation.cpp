/*
 * Builds the exception whose what() carries the given reason text.
 */
#include "VeltoMissingMethodImplementation.h"

VeltoMissingMethodImplementation::VeltoMissingMethodImplementation(const std::string& reason)
    : std::logic_error(reason) {}
