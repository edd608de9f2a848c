#pragma once

#include "ApplicationDelegate.h"

#include <QObject>

#include <functional>
#include <memory>
#include <set>
#include <string>

// The application: its delegate and the lifecycle events, mapped from Qt:
//   launch                 -> didFinishLaunchingWithOptions, then applicationDidBecomeActive
//   Qt::ApplicationActive  -> applicationDidBecomeActive, when coming back from Hidden or Suspended
//   Qt::ApplicationHidden / Qt::ApplicationSuspended -> applicationDidEnterBackground (once per stay)
//   QCoreApplication::aboutToQuit -> applicationWillTerminate
// A desktop focus change (Active <-> Inactive) is not a lifecycle event: clicking another window and back
// must not restart a voter's visit.
class Application : public QObject {
    Q_OBJECT
public:
    // Needs an existing QApplication. Becomes the shared application until destroyed.
    explicit Application(std::unique_ptr<ApplicationDelegate> delegate);
    ~Application() override;

    // UIApplicationMain: creates the QApplication (JOV_SCALE=<factor> scales the 320 x 480 point window,
    // e.g. 2 on a desktop; Qt's QT_SCALE_FACTOR works too), makes the delegate, launches and runs the event
    // loop. Returns the loop's exit status.
    static int ApplicationMain(int argc, char** argv,
                               std::function<std::unique_ptr<ApplicationDelegate>()> makeDelegate);

    static Application* sharedApplication();
    ApplicationDelegate* delegate() const { return m_delegate.get(); }

    // Delivers didFinishLaunchingWithOptions then applicationDidBecomeActive (ApplicationMain does this).
    void launch(const LaunchOptions& options = {});
    // The lifecycle mapping above; connected to QGuiApplication::applicationStateChanged. Public so tests
    // can deliver a state change the offscreen platform never produces.
    void handleApplicationStateChange(Qt::ApplicationState state);
    // Delivers applicationWillTerminate (connected to aboutToQuit).
    void terminate();

    // canOpenURL: whether a handler for the URL's scheme is registered (the "tel" scheme only on devices
    // that can dial; none by default on this platform).
    bool canOpenURL(const std::string& url) const;
    void registerURLScheme(const std::string& scheme);
    void unregisterURLScheme(const std::string& scheme);

private:
    std::unique_ptr<ApplicationDelegate> m_delegate;
    bool m_launched = false;
    bool m_inBackground = false;
    bool m_terminated = false;
    std::set<std::string> m_urlSchemes;
};
