#pragma once

#include "PgTestCluster.h"
#include "VeltoPGConnectionSettings.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <string>
#include <tuple>

// A voting device with a login role of its own, added the way officials add one
// (vote_admin.add_device), with the password the server made for it.
struct DeviceRole {
    std::string name;
    std::string password;
};

// The register id of the minister with `fileNumber` in `db`.
inline std::string ministerId(const TestDatabase& db, int fileNumber) {
    return db.superQuery("SELECT id FROM fmindividual WHERE ministerfilenumber = " + std::to_string(fileNumber))
        .at(0)
        .at("id");
}

// Adds a device to `db`. Roles belong to the whole test server, so the name is made unique from the
// database's name and `suffix` (letters, digits and underscores).
inline DeviceRole addDevice(const TestDatabase& db, const std::string& suffix) {
    DeviceRole device{"dev_" + db.name().substr(2) + "_" + suffix, {}};
    std::unique_ptr<PGconn, decltype(&PQfinish)> official(PQconnectdb(db.adminConnInfo().c_str()), &PQfinish);
    std::string error;
    auto rows =
        PgTestCluster::query(official.get(), "SELECT vote_admin.add_device('" + device.name + "') AS password", error);
    if (!rows || rows->empty()) {
        ADD_FAILURE() << "adding device " << device.name << " failed: " << error;
        return device;
    }
    device.password = rows->back().at("password");
    return device;
}

// A connection string for the device's role: the client's, with the device's login in place of the
// shared one (in a libpq connection string a later keyword wins).
inline std::string deviceConnInfo(const TestDatabase& db, const DeviceRole& device) {
    return db.clientConnInfo() + " user=" + device.name + " password=" + device.password;
}

inline std::shared_ptr<VeltoPGConnectionSettings> deviceSettings(const TestDatabase& db, const DeviceRole& device) {
    auto settings = std::make_shared<VeltoPGConnectionSettings>(*db.clientSettings());
    settings->setUser(device.name);
    settings->setPassword(device.password);
    return settings;
}

// The stored ballot a device's key opens, for superuser queries: kept under the key while uncast, under
// the key's spent form once cast.
inline std::string storedBallot(const std::string& key) {
    return "vote.ballot_record WHERE id IN (" + key + ", vote.spent_ballot_id(" + key + "))";
}

// How the devices of an attack test log in: all with the shared client role, or each with a role of its own;
// and by which way: straight to the server, or through PgBouncer in transaction mode logging in to the server
// as each device (a pool per device) or as one role for every device.
enum class Logins { SharedRole, OwnRoles };
enum class Route { Direct, Pooled, PooledOneLogin };
using LoginsAndRoute = std::tuple<Logins, Route>;

// The test name's suffix for a combination ("SharedRoleDirect", "OwnRolesPooledOneLogin", ...).
inline std::string loginsAndRouteName(const LoginsAndRoute& param) {
    const Route route = std::get<Route>(param);
    return std::string(std::get<Logins>(param) == Logins::SharedRole ? "SharedRole" : "OwnRoles") +
           (route == Route::Direct   ? "Direct"
            : route == Route::Pooled ? "Pooled"
                                     : "PooledOneLogin");
}

// Every combination of logins and route.
inline auto allLoginsAndRoutes() {
    return ::testing::Combine(::testing::Values(Logins::SharedRole, Logins::OwnRoles),
                              ::testing::Values(Route::Direct, Route::Pooled, Route::PooledOneLogin));
}

// Starts the shared cluster's pooler the way `route` needs it (unless it already runs so); nothing for Direct.
inline void usePoolerFor(Route route) {
    auto& cluster = PgTestCluster::shared();
    const bool oneLogin = route == Route::PooledOneLogin;
    if (route != Route::Direct && (cluster.poolerPort() == 0 || cluster.poolerLimits().oneServerLogin != oneLogin)) {
        PoolerLimits limits;
        limits.oneServerLogin = oneLogin;
        cluster.startPooler(limits);
    }
}
