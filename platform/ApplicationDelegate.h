#pragma once

#include <map>
#include <string>

class Application;

using LaunchOptions = std::map<std::string, std::string>;

// What the application tells its controller, on the main thread. Defaults do nothing.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // application:didFinishLaunchingWithOptions: once, when the event loop is about to start.
    virtual bool didFinishLaunchingWithOptions(Application& application, const LaunchOptions& options) {
        (void)application;
        (void)options;
        return true;
    }
    // After launch, and each time the application comes back from the background.
    virtual void applicationDidBecomeActive(Application& application) { (void)application; }
    // The window was hidden or the system suspended the application.
    virtual void applicationDidEnterBackground(Application& application) { (void)application; }
    // The event loop is about to end (Qt's aboutToQuit). Not called when the process ends through
    // ProcessExit.
    virtual void applicationWillTerminate(Application& application) { (void)application; }
};
