// The connection string: whatever text each setting holds, libpq reads back exactly that text, and the logged
// copy reads back the same without the password.
#include "ConninfoRoundTrip.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ConninfoRoundTrip::captureLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Absent, empty or any bytes but NUL: libpq takes C strings, so NUL cannot reach it (the settings file
    // refuses it, see the settings target).
    const auto next = [&input]() -> OptString {
        if (input.ConsumeBool()) {
            return std::nullopt;
        }
        std::string value = input.ConsumeRandomLengthString(96);
        if (value.find('\0') != std::string::npos) {
            value.erase(value.find('\0'));
        }
        return value;
    };
    VeltoPGConnectionSettings settings;
    settings.setHostname(next());
    settings.setDatabase(next());
    settings.setUser(next());
    settings.setPort(next());
    settings.setSslrootcert(next());
    settings.setPassword(next());
    settings.setTimeout(next());
    settings.setOptions(next());
    const OptString before = settings.sslmode();
    const OptString mode = next();
    settings.setSslmode(mode);
    const bool known = mode && ConninfoRoundTrip::knownSslmode(*mode);
    fuzzCheck(settings.sslmode() == (known ? mode : before), "only a known sslmode is stored");

    ConninfoRoundTrip::check(settings);
    return 0;
}
