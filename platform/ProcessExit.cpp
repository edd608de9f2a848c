#include "ProcessExit.h"

#include <unistd.h>

namespace {
std::function<void(int)>& installedHandler() {
    static std::function<void(int)> handler;
    return handler;
}
} // namespace

void ProcessExit::exitImmediately(int status) {
    if (installedHandler()) {
        installedHandler()(status);
        return;
    }
    // _exit, not exit: no atexit handlers, no static destructors, no Qt shutdown; nothing is saved.
    ::_exit(status);
}

void ProcessExit::setHandler(std::function<void(int status)> handler) {
    installedHandler() = std::move(handler);
}
