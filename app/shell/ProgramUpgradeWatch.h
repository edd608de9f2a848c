#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class NavigationController;
class Timer;

// Lets a package upgrade take effect without cutting a visit short. An upgrade puts a new program file in
// place of the running one (a new file renamed over the old path), and the service manager starts whatever is
// at that path each time the client ends. So the watch checks the program's path every checkInterval seconds
// on the main run loop; once the file there is no longer the one running, it ends the process normally (status
// 0, as after a completed vote) at the first check that finds the device idle: the login screen on top with no
// digit typed. During a visit nothing happens, and a completed vote ends the process anyway.
//
// A path that has gone (the package removed) is not an upgrade: removal stops the service itself.
class ProgramUpgradeWatch {
public:
    // Which file a path names: its device and inode (a replacement has a new inode).
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };

    // Watches `programPath`, whose file was `running` when the process started; `idle` tells whether ending
    // now would interrupt nobody. Checks start at once.
    ProgramUpgradeWatch(std::string programPath, FileIdentity running, std::function<bool()> idle);
    ~ProgramUpgradeWatch();
    ProgramUpgradeWatch(const ProgramUpgradeWatch&) = delete;
    ProgramUpgradeWatch& operator=(const ProgramUpgradeWatch&) = delete;

    // The watch of this process's own program (/proc/self/exe), or null where the system does not say which
    // file that is.
    static std::unique_ptr<ProgramUpgradeWatch> forRunningProgram(std::function<bool()> idle);
    // The file at a path, following symbolic links; absent when there is none.
    static std::optional<FileIdentity> identityOf(const std::string& path);
    // The idle moment of the voting client: the login screen on top of the stack, its number empty.
    static bool loginScreenIdle(const NavigationController* navigation);

    // Whether the file at the program's path is another one than the one running.
    bool programReplaced() const;

    static constexpr double checkInterval = 5.0;
    static constexpr int exitStatus = 0;

private:
    void check();
    void arm();

    std::string m_programPath;
    FileIdentity m_running;
    std::function<bool()> m_idle;
    std::shared_ptr<Timer> m_timer;
};
