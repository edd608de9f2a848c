/*
 * Maps form names to setup callables in one function-local static map, filled by the registration
 * macro during static initialization and looked up by name.
 */
#include "FormRegistry.h"

#include <map>

namespace {
std::map<std::string, FormRegistry::SetupFunction>& forms() {
    static std::map<std::string, FormRegistry::SetupFunction> registry;
    return registry;
}
} // namespace

bool FormRegistry::registerForm(const std::string& name, SetupFunction setup) {
    // Registering a name again replaces the earlier setup.
    forms()[name] = std::move(setup);
    return true;
}

bool FormRegistry::setupForm(const std::string& name, QWidget* root) {
    auto it = forms().find(name);
    if (it == forms().end()) {
        return false;
    }
    it->second(root);
    return true;
}

bool FormRegistry::hasForm(const std::string& name) {
    return forms().count(name) != 0;
}
