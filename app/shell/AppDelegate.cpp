#include "AppDelegate.h"

#include "Image.h"
#include "JOVVotingSession.h"
#include "Minister.h"
#include "NavigationController.h"
#include "OfflineViewController.h"
#include "Reachability.h"
#include "Screen.h"
#include "Timer.h"
#include "VeltoDeploymentSettings.h"
#include "VeltoLogger.h"
#include "VeltoMessagingUtils.h"
#include "VeltoPGConnectionSettings.h"
#include "VeltoViewController.h"
#include "VotingLoginController.h"
#include "Window.h"

#include <fmt/format.h>

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() {
    invalidateNetworkTimer();
    // Screens may keep the session a little longer than this controller lives; they must not call back.
    if (m_session) {
        m_session->setDelegate(nullptr);
    }
}

bool AppDelegate::didFinishLaunchingWithOptions(Application& application, const LaunchOptions& options) {
    (void)application;
    (void)options;
    // A launch sequence that runs again (becoming active on the login screen) starts the watch afresh; a
    // timer of the earlier run must not fire into the new one.
    invalidateNetworkTimer();
    // The first screen, the connecting screen or the login screen, shows the background picture: decoding it
    // on another core while the window and the screen are built takes it off the way to the first frame.
    Image::prepareImageNamed(OfflineViewController::backgroundImageName);
    setWindow(std::make_shared<Window>(Screen::mainScreen().bounds()));
    resetRootController();
    m_networkCalls = 0;
    if (networkOnline()) {
        goToLogin();
    } else {
        auto offline = VeltoViewController::init<OfflineViewController>();
        offline->setErrorString("Attempting to connect to the voting network");
        offline->setErrorTitle("Connecting...");
        offline->setSpinnerNeeded(true);
        m_navigationController->pushViewController(offline, false);
        armNetworkTimer();
    }
    m_window->makeKeyAndVisible();
    return true;
}

void AppDelegate::applicationWillTerminate(Application& application) {
    (void)application;
    VeltoLogger::log("I am Being terminated");
    disconnect();
}

void AppDelegate::applicationDidBecomeActive(Application& application) {
    VeltoLogger::log("I did become active");
    if (!m_navigationController) {
        return;
    }
    auto top = m_navigationController->topViewController();
    // A subclass of the login screen counts as the login screen.
    if (std::dynamic_pointer_cast<VotingLoginController>(top)) {
        didFinishLaunchingWithOptions(application, {});
    }
}

void AppDelegate::applicationDidEnterBackground(Application& application) {
    (void)application;
    VeltoLogger::log("I am going back");
    session()->minister()->deleteBallot();
}

std::string AppDelegate::jovVotingServerHostname() const {
    const auto& settings = VeltoDeploymentSettings::current();
    if (!settings) {
        return std::string();
    }
    // Several addresses (a primary and its standby) go to libpq as its host list.
    std::string hosts;
    for (const std::string& address : settings->addresses()) {
        hosts += (hosts.empty() ? "" : ",") + address;
    }
    return hosts;
}

std::shared_ptr<JOVVotingSession> AppDelegate::session() {
    if (m_session) {
        return m_session;
    }
    auto settings = std::make_shared<VeltoPGConnectionSettings>();
    settings->setHostname(jovVotingServerHostname());
    settings->setPort(std::string(votingPort));
    settings->setDatabase(std::string(votingDatabase));
    settings->setSslmode(std::string(votingSslmode));
    settings->setLinkTimeout(JOVVotingSession::linkTimeoutSeconds);
    // A site that needs another port, SSL mode, CA or login role says so in its settings file; the built-in
    // values hold otherwise (so a file silent about TLS asks for none, and a server that insists refuses it).
    if (const auto& deployment = VeltoDeploymentSettings::current()) {
        if (deployment->port) {
            settings->setPort(deployment->port);
        }
        if (deployment->sslmode) {
            settings->setSslmode(deployment->sslmode);
        }
        if (deployment->sslrootcert) {
            settings->setSslrootcert(deployment->sslrootcert);
        }
        if (deployment->user) {
            settings->setUser(deployment->user);
        }
        // With a standby, libpq tries the addresses in turn and keeps the one that takes writes, so after a
        // failover the session's reset lands on the new primary.
        if (deployment->addresses().size() > 1) {
            settings->setTargetSessionAttrs(std::string("read-write"));
        }
    }
    m_session = std::make_shared<JOVVotingSession>(settings);
    m_session->setDelegate(this);
    return m_session;
}

void AppDelegate::displayConnectError() {
    auto votingSession = session();
    const std::string description =
        votingSession->connectionSettings() ? votingSession->connectionSettings()->connectionDescription() : "";
    VeltoMessagingUtils::displayConnectionError(description, votingSession->connectionError().value_or(""));
}

void AppDelegate::sessionFatallyDisconnected() {
    VeltoMessagingUtils::displayErrorMessage(
        std::string("Please bring this device to a Velto representative.\n\nThe connection to the database has "
                    "been broken."),
        std::string("Disconnected From Database"));
}

void AppDelegate::sqlErrorReceived(const std::string& error) {
    VeltoMessagingUtils::displayErrorMessage(
        fmt::format("Please bring this device to a Velto representative.\n\nA SQL error has occurred interacting "
                    "with the database. The error was: {}",
                    error),
        std::string("SQL Error Occurred"));
}

bool AppDelegate::connect() {
    if (session()->connect()) {
        return true;
    }
    displayConnectError();
    return false;
}

void AppDelegate::disconnect() {
    session()->disconnect();
}

bool AppDelegate::networkOnline() {
    // The route to the first address stands for all: a primary and its standby sit on the one voting network.
    const auto& deployment = VeltoDeploymentSettings::current();
    const auto addresses = deployment ? deployment->addresses() : std::vector<std::string>{};
    auto monitor = Reachability::reachabilityWithHostName(addresses.empty() ? std::string() : addresses.front());
    ++m_networkCalls;
    if (!monitor) {
        return false;
    }
    return monitor->currentReachabilityStatus() != Reachability::NetworkStatus::NotReachable;
}

void AppDelegate::checkOnlineStatus() {
    // Reachability comes before the count, so a server that answers the 30th check still gets the login.
    if (networkOnline()) {
        goToLogin();
    } else if (m_networkCalls > maxNetworkCalls) {
        goToError();
    } else {
        armNetworkTimer();
    }
    if (m_window) {
        m_window->makeKeyAndVisible();
    }
}

void AppDelegate::resetRootController() {
    auto navigationController = std::make_shared<NavigationController>();
    navigationController->navigationBar().setBarStyle(BarStyle::Black);
    setNavigationController(navigationController);
    if (m_window) {
        m_window->setRootViewController(navigationController);
    }
}

void AppDelegate::goToLogin() {
    invalidateNetworkTimer();
    // The answer is not used: a failure has put up its alert, and the login screen connects again on submit.
    connect();
    resetRootController();
    auto login = VeltoViewController::initWithSession<VotingLoginController>(session());
    m_navigationController->pushViewController(login, false);
    m_window->makeKeyAndVisible();
}

void AppDelegate::goToError() {
    invalidateNetworkTimer();
    resetRootController();
    auto offline = VeltoViewController::init<OfflineViewController>();
    offline->setErrorString("A connection error occurred.\n\nPlease bring this device to a\nVelto representative.");
    offline->setErrorTitle("Connection Error");
    offline->setSpinnerNeeded(false);
    m_navigationController->pushViewController(offline, false);
    m_window->makeKeyAndVisible();
}

void AppDelegate::setWindow(std::shared_ptr<Window> window) {
    m_window = std::move(window);
}

void AppDelegate::setNavigationController(std::shared_ptr<NavigationController> navigationController) {
    m_navigationController = std::move(navigationController);
}

void AppDelegate::armNetworkTimer() {
    m_networkTimer = Timer::scheduledTimerWithTimeInterval(networkCheckInterval, [this] { checkOnlineStatus(); });
}

void AppDelegate::invalidateNetworkTimer() {
    if (m_networkTimer) {
        m_networkTimer->invalidate();
        m_networkTimer = nullptr;
    }
}
