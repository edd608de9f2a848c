// jov-loadgen: many simulated voting devices against a voting server on this machine, then a check of what
// the server recorded. See docs/performance.md for the runs and their figures.
#include "LoadGenerator.h"
#include "VeltoDeploymentSettings.h"

#include <CLI/CLI.hpp>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    CLI::App app("Runs whole voting visits on many simulated devices against a voting server on this machine, "
                 "in an election of its own, and checks that the server recorded exactly what the devices were "
                 "told. The official's settings file is jov-admin's (the officials' role and password).");
    // The defaults below name the settings file and database used when the options are not given.
    std::string config = "/etc/jov-voting/admin.conf";
    std::string database = "kivdata_jov_voting";
    LoadGenerator::Options options;
    bool quiet = false;
    bool logStatements = false;
    app.add_option("--config", config, "the official's settings file (mode 600)")->capture_default_str();
    app.add_option("--database", database, "database on the voting server")->capture_default_str();
    app.add_option("--device-address", options.deviceAddress,
                   "where the devices connect (a pooler); default: the server");
    app.add_option("--device-port", options.devicePort, "port the devices connect to; default: the server's");
    app.add_option("--devices", options.devices, "simulated devices, one thread each")->capture_default_str();
    app.add_option("--visits", options.visits, "visits of each kind")->capture_default_str();
    // Options left unset here keep the defaults that LoadGenerator::Options gives them.
    app.add_option("--ministers", options.ministers, "ministers in the election (default: as many as visits)");
    app.add_option("--candidates", options.candidates, "candidates")->capture_default_str();
    app.add_option("--allowance", options.allowance, "candidates a ballot may choose")->capture_default_str();
    app.add_option("--pause-ms", options.pauseMs,
                   "a device's mean idle time before each visit (random; not in the baseline); 0: back to back")
        ->capture_default_str();
    app.add_flag("--floor", options.floor, "also run the same visits with bare libpq, for the ratios");
    app.add_option("--rounds", options.rounds, "with --floor: alternate the two kinds this many times each")
        ->capture_default_str();
    app.add_option("--max-seconds", options.maxSeconds, "no visit starts after this")->capture_default_str();
    app.add_option("--retry-seconds", options.retrySeconds,
                   "how long a device keeps trying for a minister whose vote got no answer")
        ->capture_default_str();
    app.add_option("--baseline-devices", options.baselineDevices,
                   "first run our visits on this many devices, as the base of the load's ratios");
    app.add_option("--baseline-visits", options.baselineVisits, "the baseline's visits")->capture_default_str();
    app.add_option("--seed", options.seed, "random seed (default: a random one, printed)");
    bool noWarmUp = false;
    app.add_flag("--no-warm-up", noWarmUp, "measure from the first visit on (no unmeasured visit per device)");
    std::string crashCommand, terminateCommand;
    app.add_option("--crashes", options.soak.crashes,
                   "soak: crash the server this many times at random moments (with --crash-command)");
    app.add_option("--terminations", options.soak.terminations,
                   "soak: end the devices' backends this many times at random moments (with --terminate-command)");
    app.add_option("--crash-command", crashCommand,
                   "soak: a shell command that crashes the server and starts it again, e.g. "
                   "'pg_ctl -D DATA stop -m immediate && pg_ctl -D DATA -w -l LOG start'");
    app.add_option("--terminate-command", terminateCommand,
                   "soak: a shell command that ends the devices' backends (pg_terminate_backend)");
    app.add_option("--lock-sample-ms", options.lockSampleMs,
                   "sample the devices' lock waits this often while visits run (0: not at all)")
        ->capture_default_str();
    app.add_flag("--quiet", quiet, "no progress lines");
    app.add_flag("--log-statements", logStatements, "write the devices' log lines to stderr");
    // On a parse error or a help request this returns from main with CLI11's exit code, before
    // anything runs.
    CLI11_PARSE(app, argc, argv);
    options.progress = !quiet;
    // A soak fault without its command has nothing to run, so such a command line stops here with
    // the usage exit code 2.
    if ((options.soak.crashes > 0 && crashCommand.empty()) ||
        (options.soak.terminations > 0 && terminateCommand.empty())) {
        std::cerr << "jov-loadgen: --crashes needs --crash-command and --terminations needs --terminate-command\n";
        return 2;
    }
    // The commands are the operator's own, given on this command line: run as given, each a fault when it
    // reports success.
    options.soak.crash = [crashCommand] { return std::system(crashCommand.c_str()) == 0; };
    options.soak.terminate = [terminateCommand] { return std::system(terminateCommand.c_str()) == 0; };
    options.warmUp = !noWarmUp;

    // The devices' log lines (one per statement) cost their formatting as on a device; where they go is the
    // operating system's business, so by default they go nowhere.
    if (!logStatements) {
        // The logger named "jov" is registered with a sink that discards everything.
        auto logger = std::make_shared<spdlog::logger>("jov", std::make_shared<spdlog::sinks::null_sink_mt>());
        // At trace level no log call is filtered out before formatting, so the devices still pay
        // for formatting every line even though it goes nowhere.
        logger->set_level(spdlog::level::trace);
        spdlog::register_logger(logger);
    }

    std::string error;
    // A settings file that cannot be loaded ends the run with code 2 and the loader's message.
    const auto settings = VeltoDeploymentSettings::load(config, error);
    if (!settings) {
        std::cerr << error << '\n';
        return 2;
    }
    // Fields the settings file leaves out fall back to port 9567, user jov_official, sslmode
    // prefer and no root certificate; the database comes from the command line.
    options.official = OfficialConnection::Target{settings->address,
                                                  settings->port.value_or("9567"),
                                                  database,
                                                  settings->user.value_or("jov_official"),
                                                  settings->password,
                                                  settings->sslmode.value_or("prefer"),
                                                  settings->sslrootcert.value_or("")};
    // Progress and results go to standard output, errors to standard error, and run()'s result
    // becomes the exit code.
    LoadGenerator generator(options, std::cout, std::cerr);
    return generator.run();
}
