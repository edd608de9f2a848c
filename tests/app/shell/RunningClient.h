#pragma once

// The client as jov-voting runs it (the application with AppDelegate as its controller), on the test
// platform's seams and against this test's own demo-election database on the test run's server.

#include "AlertPresenter.h"
#include "AlertView.h"
#include "AppDelegate.h"
#include "Application.h"
#include "InputShield.h"
#include "JOVVotingSession.h"
#include "NavigationController.h"
#include "PgTestCluster.h"
#include "TestPlatform.h"
#include "VeltoDeploymentSettings.h"
#include "VotingDevices.h"
#include "VotingLoginController.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <memory>
#include <string>

class RunningClient {
public:
    // The settings file of a device on the test network: the server's address and port, the client password,
    // and verified TLS with the harness's CA, as shipped.
    static VeltoDeploymentSettings deviceSettings() {
        VeltoDeploymentSettings settings;
        settings.address = "127.0.0.1";
        settings.password = PgTestCluster::shared().clientPassword();
        settings.port = std::to_string(PgTestCluster::shared().port());
        settings.sslmode = "verify-full";
        settings.sslrootcert = PgTestCluster::shared().caCert();
        return settings;
    }

    // The same for a device with a login role of its own, added to `db` as officials add one.
    static VeltoDeploymentSettings ownDeviceSettings(const TestDatabase& db) {
        const DeviceRole device = addDevice(db, "client");
        VeltoDeploymentSettings settings = deviceSettings();
        settings.user = device.name;
        settings.password = device.password;
        return settings;
    }

    // The client of a device with these settings; the database name is the voting one, so the session is
    // pointed at this test's clone.
    explicit RunningClient(TestDatabase& db, const VeltoDeploymentSettings& settings = deviceSettings()) : m_db(db) {
        VeltoDeploymentSettings::setCurrent(settings);
        m_application = std::make_unique<Application>(std::make_unique<AppDelegate>());
        controller().session()->connectionSettings()->setDatabase(db.name());
        m_platform.reachability().setFallback(true);
    }
    ~RunningClient() {
        m_application.reset();
        VeltoDeploymentSettings::setCurrent(std::nullopt);
    }
    RunningClient(const RunningClient&) = delete;
    RunningClient& operator=(const RunningClient&) = delete;

    // Starts the application as the device does; the minister arrives after its window has come up (which drops
    // input for a moment as it appears).
    void launch() {
        m_application->launch();
        InputShield::stopDroppingStrayInput();
    }

    TestPlatform& platform() { return m_platform; }
    Application& application() { return *m_application; }
    AppDelegate& controller() { return *static_cast<AppDelegate*>(m_application->delegate()); }
    JOVVotingSession& session() { return *controller().session(); }
    NavigationController& navigation() { return *controller().navigationController(); }
    std::shared_ptr<ViewController> top() { return navigation().topViewController(); }
    template <class Screen> std::shared_ptr<Screen> topAs() { return std::dynamic_pointer_cast<Screen>(top()); }

    // Types the file number on the login screen on top and taps its submit key.
    void logIn(const std::string& fileNumber) {
        auto login = topAs<VotingLoginController>();
        ASSERT_NE(login, nullptr) << "the login screen is not on top";
        login->outlet<QPushButton>("keyBackspace")->click();
        for (char digit : fileNumber) {
            login->outlet<QPushButton>((std::string("key") + digit).c_str())->click();
        }
        login->outlet<QPushButton>("keySubmit")->click();
    }

    std::shared_ptr<AlertView> alert() { return AlertPresenter::shared().visibleAlert(); }

    // Rows of the minister's ballots in this round, cast or not.
    int ballots(int fileNumber, bool cast) {
        return std::stoi(m_db.superQuery("SELECT count(*) AS n FROM vote.ballot_record b JOIN public.fmindividual i ON "
                                         "i.id = b.minister_id WHERE b.ballot_cast = " +
                                         std::string(cast ? "true" : "false") +
                                         " AND i.ministerfilenumber = " + std::to_string(fileNumber))
                             .at(0)
                             .at("n"));
    }

private:
    TestDatabase& m_db;
    TestPlatform m_platform;
    std::unique_ptr<Application> m_application;
};
