// jov-voting [--config PATH]: the voting client. Reads the deployment settings, then runs the application with
// AppDelegate as its controller. A completed vote ends the process from the vote complete screen (status 0);
// closing the window ends the event loop (status 3); settings that cannot be used end it before any window
// opens (status 2); a program file replaced by an upgrade ends it at the idle login screen (status 0).
#include "AppDelegate.h"
#include "Application.h"
#include "ProgramUpgradeWatch.h"
#include "VeltoDeploymentSettings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int exitStatusBadSettings = 2;
constexpr int exitStatusWindowClosed = 3;

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: jov-voting [--config PATH]\n"
                 "  --config PATH  the deployment settings file (default %s)\n",
                 VeltoDeploymentSettings::defaultPath);
}
} // namespace

int main(int argc, char** argv) {
    std::string configPath = VeltoDeploymentSettings::defaultPath;
    // Our own options are taken out; everything else is left for Qt (-platform, -geometry, ...).
    std::vector<char*> qtArgs{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--config") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "jov-voting: --config needs a file name.\n");
                printUsage(stderr);
                return exitStatusBadSettings;
            }
            configPath = argv[++i];
        } else if (std::strncmp(arg, "--config=", 9) == 0) {
            configPath = arg + 9;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            printUsage(stdout);
            return 0;
        } else {
            qtArgs.push_back(argv[i]);
        }
    }
    qtArgs.push_back(nullptr);

    std::string error;
    auto settings = VeltoDeploymentSettings::load(configPath, error);
    if (!settings) {
        std::fprintf(stderr, "jov-voting: %s\n", error.c_str());
        return exitStatusBadSettings;
    }
    VeltoDeploymentSettings::setCurrent(std::move(settings));

    int qtArgc = static_cast<int>(qtArgs.size()) - 1;
    // An upgraded program takes over at the first idle moment at the login screen (ProgramUpgradeWatch).
    std::unique_ptr<ProgramUpgradeWatch> upgradeWatch;
    const int status = Application::ApplicationMain(qtArgc, qtArgs.data(), [&upgradeWatch] {
        auto controller = std::make_unique<AppDelegate>();
        upgradeWatch = ProgramUpgradeWatch::forRunningProgram([controller = controller.get()] {
            return ProgramUpgradeWatch::loginScreenIdle(controller->navigationController().get());
        });
        return controller;
    });
    // The loop ends only when the window is closed (a completed vote ends the process without returning here).
    return status == 0 ? exitStatusWindowClosed : status;
}
