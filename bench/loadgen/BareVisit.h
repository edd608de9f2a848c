#pragma once

#include "Visit.h"

#include <string>

// The floor a visit is measured against: the same statements, word for word, sent with libpq and nothing
// else (no session object, no logging, no rows turned into maps, no retry), connection included.
class BareVisit : public Visit {
public:
    explicit BareVisit(std::string conninfo) : m_conninfo(std::move(conninfo)) {}
    VisitResult run(const std::string& fileNumber, std::mt19937_64& random) override;

private:
    std::string m_conninfo;
};
