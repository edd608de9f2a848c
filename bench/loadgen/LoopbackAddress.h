#pragma once

#include <string>

// Whether every host of a libpq host list (comma-separated) is on this machine: an address in 127.0.0.0/8,
// ::1, "localhost", or a socket directory (an absolute path). Load and failure runs talk to nothing else.
bool isLoopbackAddress(const std::string& hosts);
