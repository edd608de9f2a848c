/*
 * An installed pointer wins over the QtRunLoop, which is built on first use, and its clock starts
 * then.
 */
#include "RunLoop.h"

#include "QtRunLoop.h"

namespace {
RunLoop* g_installed = nullptr;
}

RunLoop& RunLoop::main() {
    if (g_installed != nullptr) {
        return *g_installed;
    }
    static QtRunLoop production;
    return production;
}

void RunLoop::setMain(RunLoop* runLoop) {
    g_installed = runLoop;
}
