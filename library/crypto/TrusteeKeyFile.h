#pragma once

#include "KeyCeremony.h"

#include <string>
#include <string_view>

namespace jov::crypto {

// What one trustee keeps between the steps of the ceremony and until the tally: its number, the election it
// belongs to, its box key pair and, once step 3 has passed, its key share x_i. Wiped on destruction.
struct TrusteeSecret {
    Digest baseHash{};
    std::uint32_t trustee = 0;
    BoxKeyPair box;
    bool hasKeyShare = false;
    Scalar keyShare;
};

// How hard the passphrase is made to guess: crypto_pwhash (Argon2id) at libsodium's MODERATE limits for real
// keys; INTERACTIVE only where a test makes many files.
enum class KeyFileStrength { Interactive, Moderate };

// Writes the secret to `path`, readable and writable by the owner only (mode 600, set before anything is written;
// written to a temporary file beside it and renamed over it). Layout:
//   "JOVTKEY1" ‖ u64le opslimit ‖ u64le memlimit ‖ salt (16) ‖ nonce (24) ‖ crypto_secretbox(text)
// with the key from crypto_pwhash(passphrase, salt) and text = base hash ‖ u32le trustee ‖ box public ‖ box
// secret ‖ u8 has-share ‖ share. False with a reason when the file cannot be written or the passphrase is empty.
bool writeTrusteeKeyFile(const std::string& path, std::string_view passphrase, const TrusteeSecret& secret,
                         std::string& error, KeyFileStrength strength = KeyFileStrength::Moderate);

// Reads it back. Refuses a file that group or others may read or write (as for any file holding a secret), a
// wrong passphrase or an altered file ("the passphrase is wrong or the file was altered": the two cannot be told
// apart), and limits outside libsodium's INTERACTIVE..SENSITIVE range.
bool readTrusteeKeyFile(const std::string& path, std::string_view passphrase, TrusteeSecret& out, std::string& error);

} // namespace jov::crypto
