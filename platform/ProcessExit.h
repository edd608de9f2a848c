#pragma once

#include <functional>

// Ending the process at once. Seam: production calls _exit (no atexit handlers, no destructors, no Qt
// shutdown, nothing saved); tests install a handler that records the call instead, after which the caller
// simply carries on.
class ProcessExit {
public:
    static void exitImmediately(int status);
    // Installs a handler (tests); an empty one restores production.
    static void setHandler(std::function<void(int status)> handler);
};
