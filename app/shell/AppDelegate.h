#pragma once

#include "ApplicationDelegate.h"
#include "VeltoPGSessionDelegate.h"

#include <cstdint>
#include <memory>
#include <string>

class JOVVotingSession;
class NavigationController;
class Timer;
class Window;

// The application's controller: owns the window, the navigation stack and the one database session of the
// process; shows the login screen when the voting server is reachable, else the connecting screen with a
// network check every second and, after the 30th failed check, the final connection error screen; turns the
// session's lost connections and SQL errors into alerts; deletes the minister's uncast ballot when the
// application goes to the background.
//
// The server's address (and the password, port and SSL mode overrides, through VeltoPGConnectionSettings)
// come from VeltoDeploymentSettings::current(). Timers and the network check go through the platform seams
// (RunLoop, Reachability), so tests drive the watch by hand.
class AppDelegate : public ApplicationDelegate, public VeltoPGSessionDelegate {
public:
    AppDelegate();
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // --- Application lifecycle
    // The launch sequence: a new window and navigation stack, the count of checks from 0, then the login
    // screen when the server is reachable, else the connecting screen and the network timer.
    bool didFinishLaunchingWithOptions(Application& application, const LaunchOptions& options) override;
    void applicationWillTerminate(Application& application) override;
    // Runs the launch sequence again when the login screen is on top.
    void applicationDidBecomeActive(Application& application) override;
    // Deletes the minister's uncast ballot.
    void applicationDidEnterBackground(Application& application) override;

    // The voting server's address from the deployment settings (empty when none are loaded); several addresses
    // (a primary and its standby) as libpq's comma-separated host list.
    std::string jovVotingServerHostname() const;
    // The one session, created on first use with the voting connection settings; this controller is its
    // delegate. Opens no connection.
    std::shared_ptr<JOVVotingSession> session();

    // --- Connection and its alerts
    void displayConnectError();
    void sessionFatallyDisconnected() override;
    void sqlErrorReceived(const std::string& error) override;
    bool connect();
    void disconnect();

    // --- Network watch and screens
    // One reachability check of the server's address; counts it in networkCalls.
    bool networkOnline();
    // The network timer's action.
    void checkOnlineStatus();
    void resetRootController();
    void goToLogin();
    void goToError();

    // --- Accessors
    const std::shared_ptr<Window>& window() const { return m_window; }
    void setWindow(std::shared_ptr<Window> window);
    const std::shared_ptr<NavigationController>& navigationController() const { return m_navigationController; }
    void setNavigationController(std::shared_ptr<NavigationController> navigationController);
    std::int32_t networkCalls() const { return m_networkCalls; }
    void setNetworkCalls(std::int32_t networkCalls) { m_networkCalls = networkCalls; }
    const std::shared_ptr<Timer>& networkTimer() const { return m_networkTimer; }
    void setNetworkTimer(std::shared_ptr<Timer> networkTimer) { m_networkTimer = std::move(networkTimer); }

    // The voting session's fixed connection values (the deployment settings may override port and SSL mode).
    static constexpr const char* votingPort = "9567";
    static constexpr const char* votingDatabase = "kivdata_jov_voting";
    static constexpr const char* votingSslmode = "disable";
    static constexpr double networkCheckInterval = 1.0;
    // The error screen follows the check that raises networkCalls above this.
    static constexpr std::int32_t maxNetworkCalls = 29;

private:
    void armNetworkTimer();
    void invalidateNetworkTimer();

    std::shared_ptr<JOVVotingSession> m_session;
    std::shared_ptr<Window> m_window;
    std::shared_ptr<NavigationController> m_navigationController;
    std::int32_t m_networkCalls = 0;
    std::shared_ptr<Timer> m_networkTimer;
};
