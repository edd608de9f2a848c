/*
 * Loads libpq with dlopen the first time shared() is called and fills each function-pointer member
 * by looking up the libpq symbol of the same name. If the library cannot be opened or any symbol
 * is missing, the process prints a loader-style message and exits with status 127. The handle is
 * kept, so the pointers stay valid for the life of the process.
 */
#include "VeltoPGLibrary.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// libpq's ABI name; it has not changed since PostgreSQL 8.2.
constexpr const char* kLibraryName = "libpq.so.5";

// dlerror() gives the text of the last dlopen or dlsym failure; when it has none, the library name
// is printed instead. std::_Exit ends the process without running atexit handlers or static
// destructors.
[[noreturn]] void failToLoad() {
    const char* reason = dlerror();
    std::fprintf(stderr, "%s: error while loading shared libraries: %s\n", program_invocation_name,
                 reason ? reason : kLibraryName);
    std::_Exit(127);
}

// Function is deduced from the member, so the cast gives dlsym's result the exact libpq signature.
// A null lookup counts as a missing symbol.
template <typename Function> void resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function) {
        failToLoad();
    }
}

} // namespace

const VeltoPGLibrary& VeltoPGLibrary::shared() {
    static const VeltoPGLibrary library;
    return library;
}

VeltoPGLibrary::VeltoPGLibrary() {
    // Never closed: libpq stays loaded for the rest of the process, as a linked library would.
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        failToLoad();
    }
    resolve(library, "PQconnectdb", connectdb);
    resolve(library, "PQfinish", finish);
    resolve(library, "PQreset", reset);
    resolve(library, "PQstatus", status);
    resolve(library, "PQerrorMessage", errorMessage);
    resolve(library, "PQexec", exec);
    resolve(library, "PQresultStatus", resultStatus);
    resolve(library, "PQclear", clear);
    resolve(library, "PQntuples", ntuples);
    resolve(library, "PQnfields", nfields);
    resolve(library, "PQfname", fname);
    resolve(library, "PQgetvalue", getvalue);
    resolve(library, "PQgetlength", getlength);
    resolve(library, "PQunescapeBytea", unescapeBytea);
    resolve(library, "PQfreemem", freemem);
}
