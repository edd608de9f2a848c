/*
 * The constructor installs a factory lambda that captures this. The lambda records each host and
 * hands out monitors that call back into next() on every status read. This object must therefore
 * outlive the monitors it created; the destructor uninstalls the factory.
 */
#include "ScriptedReachability.h"

namespace {
// A monitor whose status is read from the script when asked, not when created.
class ScriptedMonitor : public Reachability {
public:
    explicit ScriptedMonitor(std::function<NetworkStatus()> answer) : m_answer(std::move(answer)) {}
    NetworkStatus currentReachabilityStatus() override { return m_answer(); }

private:
    std::function<NetworkStatus()> m_answer;
};
} // namespace

ScriptedReachability::ScriptedReachability() {
    Reachability::setFactory([this](const std::string& host) -> std::shared_ptr<Reachability> {
        m_hostsAsked.push_back(host);
        // The host is recorded before the failure check, so failed creations still show up in
        // hostsAsked.
        if (m_creationFails) {
            return nullptr;
        }
        return std::make_shared<ScriptedMonitor>([this] { return next(); });
    });
}

ScriptedReachability::~ScriptedReachability() {
    Reachability::setFactory(nullptr);
}

void ScriptedReachability::script(std::initializer_list<bool> reachable) {
    // Answers are appended, so a later script call queues behind the answers not yet used.
    m_script.insert(m_script.end(), reachable.begin(), reachable.end());
}

Reachability::NetworkStatus ScriptedReachability::next() {
    // Every read counts, whether scripted or fallback. Example: script({true, false}) with the
    // fallback false gives WiFi, then NotReachable, then NotReachable for every later read.
    ++m_checks;
    bool reachable = m_fallback;
    if (!m_script.empty()) {
        reachable = m_script.front();
        m_script.pop_front();
    }
    return reachable ? Reachability::NetworkStatus::ReachableViaWiFi : Reachability::NetworkStatus::NotReachable;
}
