#pragma once

#include "ViewController.h"

#include <memory>
#include <optional>
#include <string>

class VeltoPGSession;

// The base of every screen: the database session the screen works with, and one set-up hook,
// setupController, that runs exactly once per screen, after construction and after the session is stored,
// whichever way the screen was made. Screens are made only through the factories below (constructors take a
// Construction token that only this class can make), so the hook always runs the most derived override:
//
//   auto login = VeltoViewController::initWithSession<VotingLoginController>(session);
//   auto offline = VeltoViewController::init<OfflineViewController>();
//
// A subclass declares `explicit Foo(const Construction& c) : VeltoViewController(c) {}` (public, harmless:
// nobody else can make the token) and overrides setupController, running the base's first.
class VeltoViewController : public ViewController {
public:
    class Construction {
        friend class VeltoViewController;
        Construction(std::shared_ptr<VeltoPGSession> session, std::optional<std::string> nibName,
                     std::optional<std::string> bundle)
            : m_session(std::move(session)), m_nibName(std::move(nibName)), m_bundle(std::move(bundle)) {}
        std::shared_ptr<VeltoPGSession> m_session;
        std::optional<std::string> m_nibName;
        std::optional<std::string> m_bundle;
    };

    // Stores the session first, then the platform's plain construction (layout found by class name), then
    // setupController. An absent session is kept absent.
    template <class T> static std::shared_ptr<T> initWithSession(std::shared_ptr<VeltoPGSession> session) {
        auto screen = std::make_shared<T>(Construction(std::move(session), std::nullopt, std::nullopt));
        screen->setupController();
        return screen;
    }
    // The platform's construction with a layout name and bundle (both may be absent), then setupController.
    template <class T>
    static std::shared_ptr<T> initWithNibName(std::optional<std::string> nibName, std::optional<std::string> bundle) {
        auto screen = std::make_shared<T>(Construction(nullptr, std::move(nibName), std::move(bundle)));
        screen->setupController();
        return screen;
    }
    // Plain construction (init): initWithNibName with both absent; no session.
    template <class T> static std::shared_ptr<T> init() { return initWithNibName<T>(std::nullopt, std::nullopt); }
    // A screen stored in an interface archive: decoded (no set-up), then awakeFromNib, which sets it up.
    template <class T> static std::shared_ptr<T> instantiateFromNib() {
        auto screen = std::make_shared<T>(Construction(nullptr, std::nullopt, std::nullopt));
        screen->awakeFromNib();
        return screen;
    }

    explicit VeltoViewController(const Construction& construction);

    // The platform's awakeFromNib, then setupController.
    void awakeFromNib() override;
    // The set-up hook; empty here.
    virtual void setupController() {}
    // YES for every orientation (each client screen overrides it to answer Portrait only).
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;

    const std::shared_ptr<VeltoPGSession>& session() const { return m_session; }
    void setSession(std::shared_ptr<VeltoPGSession> session) { m_session = std::move(session); }

private:
    std::shared_ptr<VeltoPGSession> m_session;
};
