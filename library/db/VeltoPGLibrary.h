#pragma once

#include <libpq-fe.h>

// The libpq functions the database library calls, resolved from the shared library the first time any of
// them is needed rather than when the program starts.
//
// Linking libpq directly makes the dynamic loader map it, and the TLS, Kerberos and LDAP libraries it
// depends on, before main() runs: a cost every start pays, even one that shows the connecting screen and
// never reaches a server. Loaded here, it is paid by the first connection attempt instead.
//
// Internal to library/db: include it from .cpp files only (it brings libpq-fe.h). Each member has the type
// of the libpq function it stands for, so a call through it is checked by the compiler like a direct call.
class VeltoPGLibrary {
public:
    // Loads libpq on the first call (thread-safe). A libpq that cannot be loaded, or that lacks one of the
    // functions, ends the process the way the dynamic loader would have at start: a message on stderr and
    // status 127.
    static const VeltoPGLibrary& shared();

    decltype(&::PQconnectdb) connectdb = nullptr;
    decltype(&::PQfinish) finish = nullptr;
    decltype(&::PQreset) reset = nullptr;
    decltype(&::PQstatus) status = nullptr;
    decltype(&::PQerrorMessage) errorMessage = nullptr;
    decltype(&::PQexec) exec = nullptr;
    decltype(&::PQresultStatus) resultStatus = nullptr;
    decltype(&::PQclear) clear = nullptr;
    decltype(&::PQntuples) ntuples = nullptr;
    decltype(&::PQnfields) nfields = nullptr;
    decltype(&::PQfname) fname = nullptr;
    decltype(&::PQgetvalue) getvalue = nullptr;
    decltype(&::PQgetlength) getlength = nullptr;
    decltype(&::PQunescapeBytea) unescapeBytea = nullptr;
    decltype(&::PQfreemem) freemem = nullptr;

    VeltoPGLibrary(const VeltoPGLibrary&) = delete;
    VeltoPGLibrary& operator=(const VeltoPGLibrary&) = delete;

private:
    VeltoPGLibrary();
};
