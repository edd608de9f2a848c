/*
 * Schedules a check of the program's path every checkInterval seconds from construction on. Each
 * check compares the device and inode now at that path with those recorded at start. It ends the
 * process with exitStatus only when they differ and the idle callback agrees; otherwise it
 * schedules the next check, replacing the held timer. forRunningProgram takes both the path and
 * the identity from /proc/self/exe.
 */
#include "ProgramUpgradeWatch.h"

#include "NavigationController.h"
#include "ProcessExit.h"
#include "Timer.h"
#include "VeltoLogger.h"
#include "VotingLoginController.h"

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>

ProgramUpgradeWatch::ProgramUpgradeWatch(std::string programPath, FileIdentity running, std::function<bool()> idle)
    : m_programPath(std::move(programPath)), m_running(running), m_idle(std::move(idle)) {
    arm();
}

ProgramUpgradeWatch::~ProgramUpgradeWatch() {
    if (m_timer) {
        // The pending callback captures this, so it must not run once the watch is gone.
        m_timer->invalidate();
    }
}

std::unique_ptr<ProgramUpgradeWatch> ProgramUpgradeWatch::forRunningProgram(std::function<bool()> idle) {
    std::array<char, 4096> buffer{};
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // The link names the path the program was started from; stat through it gives the running file itself,
    // even once that path holds another file.
    const auto running = identityOf("/proc/self/exe");
    // Fails on an error (-1), on an empty link or on one that fills the buffer, where the path may
    // have been cut short. readlink writes no terminating zero, so the string is built from the
    // length.
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size() - 1 || !running) {
        return nullptr;
    }
    return std::make_unique<ProgramUpgradeWatch>(std::string(buffer.data(), static_cast<size_t>(length)), *running,
                                                 std::move(idle));
}

std::optional<ProgramUpgradeWatch::FileIdentity> ProgramUpgradeWatch::identityOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

bool ProgramUpgradeWatch::loginScreenIdle(const NavigationController* navigation) {
    if (navigation == nullptr) {
        return false;
    }
    // False unless the top controller is a VotingLoginController, so another screen on top counts
    // as busy.
    const auto login = std::dynamic_pointer_cast<VotingLoginController>(navigation->topViewController());
    return login && login->pin().empty();
}

bool ProgramUpgradeWatch::programReplaced() const {
    const auto now = identityOf(m_programPath);
    // A path with no file gives false, so removing the package is never taken for an upgrade.
    return now && !(*now == m_running);
}

void ProgramUpgradeWatch::check() {
    // The idle test runs only once a replacement is found, and a watch without an idle callback
    // never ends the process.
    if (programReplaced() && m_idle && m_idle()) {
        VeltoLogger::log(fmt::format("The program {} was replaced by an upgrade; ending at the idle login screen so "
                                     "that the new one starts",
                                     m_programPath));
        ProcessExit::exitImmediately(exitStatus);
        return;
    }
    // Each check schedules the next, so checks go on until the process ends or the watch is
    // destroyed.
    arm();
}

void ProgramUpgradeWatch::arm() {
    m_timer = Timer::scheduledTimerWithTimeInterval(checkInterval, [this] { check(); });
}
