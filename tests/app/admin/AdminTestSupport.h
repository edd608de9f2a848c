#pragma once

#include "PgTestCluster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// What one run of the built jov-admin did.
struct AdminRun {
    int status = -1;
    std::string out;
    std::string err;
};

// A scratch directory for one test, removed with everything in it when the test ends.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "jov-admin-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "no scratch directory";
        }
        m_path = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string file(const std::string& name) const { return (m_path / name).string(); }
    // Writes `contents` to the named file (mode 600), byte for byte; its path.
    std::string write(const std::string& name, const std::string& contents) const {
        const std::string path = file(name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
        ::chmod(path.c_str(), 0600);
        return path;
    }

private:
    std::filesystem::path m_path;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// jov-admin as an official runs it: the real binary, with a settings file of mode 600 naming this test's
// database server, the officials' role and its password.
class AdminTool {
public:
    explicit AdminTool(const TestDatabase& db) : m_db(db) {
        auto& cluster = PgTestCluster::shared();
        m_config = m_scratch.write(
            "admin.conf", "[server]\naddress = 127.0.0.1\nport = " + std::to_string(cluster.port()) +
                              "\nuser = " + cluster.adminUser() + "\npassword = " + cluster.adminPassword() +
                              "\nsslmode = verify-full\nsslrootcert = " + PgTestCluster::shared().caCert() + "\n");
    }

    AdminRun run(const std::vector<std::string>& args) const { return runProgram(withSettings(args)); }
    // Runs it with exactly these arguments (no settings file or database given).
    AdminRun runProgram(const std::vector<std::string>& all) const { return finish(start(all)); }

    // Starts it and returns at once (its process id); finish() waits for it and collects what it wrote.
    pid_t start(const std::vector<std::string>& all) const {
        const std::string outPath = m_scratch.file("stdout");
        const std::string errPath = m_scratch.file("stderr");
        const pid_t child = ::fork();
        if (child == 0) {
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            std::vector<char*> argv;
            for (const auto& a : all) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return child;
    }
    std::vector<std::string> withSettings(const std::vector<std::string>& args) const {
        std::vector<std::string> all = {JOV_ADMIN_BINARY, "--config", m_config, "--database", m_db.name()};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    AdminRun finish(pid_t child) const {
        AdminRun result;
        int waitStatus = 0;
        if (child < 0 || ::waitpid(child, &waitStatus, 0) != child) {
            ADD_FAILURE() << "jov-admin could not be run";
            return result;
        }
        result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
        result.out = readFile(m_scratch.file("stdout"));
        result.err = readFile(m_scratch.file("stderr"));
        return result;
    }

    const std::string& configPath() const { return m_config; }
    const ScratchDirectory& scratch() const { return m_scratch; }

private:
    const TestDatabase& m_db;
    ScratchDirectory m_scratch;
    std::string m_config;
};

inline std::ostream& operator<<(std::ostream& os, const AdminRun& run) {
    return os << "status " << run.status << "\nstdout:\n" << run.out << "stderr:\n" << run.err;
}
