#include "IdleBallotWatch.h"

#include "AlertPresenter.h"
#include "AlertView.h"
#include "InputShield.h"
#include "RunLoop.h"
#include "Timer.h"
#include "VeltoDeploymentSettings.h"

#include <QApplication>
#include <QEvent>

#include <fmt/format.h>

#include <utility>

namespace {

// Tells the watch of every touch, click and key the application receives, whichever widget it is for.
class PresenceFilter : public QObject {
public:
    explicit PresenceFilter(std::function<void()> onPresence) : m_onPresence(std::move(onPresence)) {
        qApp->installEventFilter(this);
    }
    ~PresenceFilter() override {
        if (qApp != nullptr) {
            qApp->removeEventFilter(this);
        }
    }
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
        case QEvent::KeyPress:
            m_onPresence();
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void()> m_onPresence;
};

constexpr double kTick = 1.0;

} // namespace

IdleBallotWatch::IdleBallotWatch(std::function<void()> reset, const AlertViewDelegate* questionsOf)
    : m_reset(std::move(reset)), m_questionsOf(questionsOf) {
    const auto& settings = VeltoDeploymentSettings::current();
    m_warningSeconds = settings ? settings->idleWarningSeconds : VeltoDeploymentSettings::defaultIdleWarningSeconds;
    m_resetSeconds = settings ? settings->idleResetSeconds : VeltoDeploymentSettings::defaultIdleResetSeconds;
}

IdleBallotWatch::~IdleBallotWatch() {
    stop();
}

std::string IdleBallotWatch::warningMessage(int seconds) {
    return fmt::format("Your ballot will be closed in {} second{} unless you continue.", seconds,
                       seconds == 1 ? "" : "s");
}

void IdleBallotWatch::start() {
    if (m_running) {
        return;
    }
    m_running = true;
    if (!m_inputWatcher) {
        m_inputWatcher = new PresenceFilter([this] { noticePresence(); });
    }
    noticePresence();
    arm(m_warningSeconds);
}

void IdleBallotWatch::stop() {
    m_running = false;
    disarm();
    takeWarningAway();
    delete m_inputWatcher.data();
}

void IdleBallotWatch::setSubmitting(bool submitting) {
    m_submitting = submitting;
    if (!submitting) {
        noticePresence();
    }
}

void IdleBallotWatch::noticePresence() {
    m_lastPresence = RunLoop::main().now();
}

void IdleBallotWatch::arm(double seconds) {
    disarm();
    m_timer = Timer::scheduledTimerWithTimeInterval(seconds, [this] { timerFired(); });
}

void IdleBallotWatch::disarm() {
    if (m_timer) {
        m_timer->invalidate();
        m_timer = nullptr;
    }
}

void IdleBallotWatch::timerFired() {
    if (!m_running) {
        return;
    }
    if (m_warning) {
        tick();
        return;
    }
    // The waiting for the server's answer is no absence; the end of the submission restarts the count.
    if (m_submitting) {
        arm(m_warningSeconds);
        return;
    }
    const double idle = RunLoop::main().now() - m_lastPresence;
    if (idle + 1e-6 < m_warningSeconds) {
        arm(m_warningSeconds - idle); // the voter touched the screen since: wait the rest of the time
        return;
    }
    showWarning();
}

void IdleBallotWatch::showWarning() {
    // A question of the screen's left unanswered for this long has nobody to answer it.
    AlertPresenter::shared().withdrawAlertsOf(m_questionsOf);
    m_secondsLeft = m_resetSeconds;
    m_warning = AlertView::initWithTitle(std::string(warningTitle), warningMessage(m_secondsLeft), this,
                                         std::string(continueButtonTitle));
    m_warning->show();
    arm(kTick);
}

void IdleBallotWatch::tick() {
    --m_secondsLeft;
    if (m_secondsLeft > 0) {
        m_warning->setMessage(warningMessage(m_secondsLeft));
        arm(kTick);
        return;
    }
    stop();
    // The screen goes without the voter's doing: a tap on "Continue Voting" a moment too late must not press
    // the login screen's key under it.
    InputShield::dropStrayInput();
    // The action may take the screen (and this watch's owner) off the stack: it runs last.
    const std::function<void()> reset = m_reset;
    if (reset) {
        reset();
    }
}

void IdleBallotWatch::takeWarningAway() {
    m_secondsLeft = 0;
    if (m_warning) {
        m_warning = nullptr;
        AlertPresenter::shared().withdrawAlertsOf(this);
    }
}

void IdleBallotWatch::clickedButtonAtIndex(AlertView& alertView, int buttonIndex) {
    (void)buttonIndex;
    if (&alertView != m_warning.get()) {
        return;
    }
    // The only button: the voter is there; count again from now.
    m_warning = nullptr;
    m_secondsLeft = 0;
    if (m_running) {
        noticePresence();
        arm(m_warningSeconds);
    }
}
