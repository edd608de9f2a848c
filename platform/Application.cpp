/*
 * Connects Qt's application lifecycle to an ApplicationDelegate. launch calls
 * didFinishLaunchingWithOptions and applicationDidBecomeActive once, Qt's state changes become
 * background and become-active calls, and aboutToQuit becomes a single applicationWillTerminate.
 * The most recently constructed Application is returned by sharedApplication until it is
 * destroyed. canOpenURL accepts only URLs whose scheme has been registered here.
 */
#include "Application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QUrl>

#include <cstdlib>

namespace {
Application* g_shared = nullptr;
}

Application::Application(std::unique_ptr<ApplicationDelegate> delegate) : m_delegate(std::move(delegate)) {
    g_shared = this;
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &Application::handleApplicationStateChange);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Application::terminate);
}

Application::~Application() {
    if (g_shared == this) {
        g_shared = nullptr;
    }
}

Application* Application::sharedApplication() {
    return g_shared;
}

int Application::ApplicationMain(int argc, char** argv,
                                 std::function<std::unique_ptr<ApplicationDelegate>()> makeDelegate) {
    // JOV_SCALE is read before Qt starts, when Qt's own scale factor can still be set.
    if (const char* scale = std::getenv("JOV_SCALE"); scale != nullptr && std::getenv("QT_SCALE_FACTOR") == nullptr) {
        setenv("QT_SCALE_FACTOR", scale, 1);
    }
    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("jov-voting"));
    // Without a factory, a plain ApplicationDelegate is used.
    Application application(makeDelegate ? makeDelegate() : std::make_unique<ApplicationDelegate>());
    application.launch();
    return QApplication::exec();
}

void Application::launch(const LaunchOptions& options) {
    if (m_launched) {
        return;
    }
    m_launched = true;
    if (m_delegate) {
        m_delegate->didFinishLaunchingWithOptions(*this, options);
        m_delegate->applicationDidBecomeActive(*this);
    }
}

void Application::handleApplicationStateChange(Qt::ApplicationState state) {
    if (!m_launched || m_terminated || !m_delegate) {
        return;
    }
    switch (state) {
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        // m_inBackground makes the calls alternate: Hidden followed by Suspended gives one
        // background call, and Active gives a become-active call only after a background one.
        if (!m_inBackground) {
            m_inBackground = true;
            m_delegate->applicationDidEnterBackground(*this);
        }
        break;
    case Qt::ApplicationActive:
        if (m_inBackground) {
            m_inBackground = false;
            m_delegate->applicationDidBecomeActive(*this);
        }
        break;
    case Qt::ApplicationInactive:
        // Focus went to another window: not a lifecycle event (see the header).
        break;
    }
}

void Application::terminate() {
    // aboutToQuit and a direct call can both reach this, but the delegate hears
    // applicationWillTerminate only once.
    if (m_terminated) {
        return;
    }
    m_terminated = true;
    if (m_delegate) {
        m_delegate->applicationWillTerminate(*this);
    }
}

bool Application::canOpenURL(const std::string& url) const {
    const QUrl parsed(QString::fromStdString(url));
    if (!parsed.isValid() || parsed.scheme().isEmpty()) {
        return false;
    }
    // The scheme is lowercased before the lookup, so "Mailto:x" matches a registered "mailto", but
    // a scheme registered in capitals is never matched.
    return m_urlSchemes.count(parsed.scheme().toLower().toStdString()) != 0;
}

void Application::registerURLScheme(const std::string& scheme) {
    m_urlSchemes.insert(scheme);
}

void Application::unregisterURLScheme(const std::string& scheme) {
    m_urlSchemes.erase(scheme);
}
