/*
 * Keeps one trustee's secret in a passphrase-encrypted file. The writer packs the secret into a
 * fixed text, derives a secretbox key with Argon2id from the passphrase and a fresh salt,
 * encrypts, and replaces the target through a temporary file. The reader checks permissions, size,
 * magic and the stored limits, derives the same key and opens the box. Both sides rely on the size
 * constants and text offsets below, which must change together.
 */
#include "TrusteeKeyFile.h"

#include "LittleEndian.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace jov::crypto {

namespace {

constexpr char kMagic[8] = {'J', 'O', 'V', 'T', 'K', 'E', 'Y', '1'};
// Text is base hash 32, trustee 4, box public 32, box secret 32, share flag 1 and share 32: 133
// bytes at offsets 0, 32, 36, 68, 100 and 101.
constexpr std::size_t kText = 32 + 4 + 32 + 32 + 1 + 32;
// Magic, opslimit, memlimit, a 16-byte salt and a 24-byte nonce make 64 bytes, so the salt sits at
// 24, the nonce at 40 and the box at 64; with the 16-byte MAC a file is 213 bytes.
constexpr std::size_t kHeader = 8 + 8 + 8 + crypto_pwhash_SALTBYTES + crypto_secretbox_NONCEBYTES;
constexpr std::size_t kFile = kHeader + crypto_secretbox_MACBYTES + kText;

// The key lives in locked, wiped memory for as long as it is needed.
class SecretKey {
public:
    SecretKey() { sodium_mlock(m_key, sizeof m_key); }
    // sodium_munlock zeroes the key before unlocking its memory.
    ~SecretKey() { sodium_munlock(m_key, sizeof m_key); }
    unsigned char* data() { return m_key; }

private:
    unsigned char m_key[crypto_secretbox_KEYBYTES];
};

bool deriveKey(std::string_view passphrase, const std::uint8_t* salt, std::uint64_t ops, std::uint64_t mem,
               SecretKey& key) {
    return crypto_pwhash(key.data(), crypto_secretbox_KEYBYTES, passphrase.data(), passphrase.size(), salt, ops,
                         static_cast<std::size_t>(mem), crypto_pwhash_ALG_ARGON2ID13) == 0;
}

} // namespace

bool writeTrusteeKeyFile(const std::string& path, std::string_view passphrase, const TrusteeSecret& secret,
                         std::string& error, KeyFileStrength strength) {
    if (passphrase.empty()) {
        error = "the passphrase is empty";
        return false;
    }
    const bool moderate = strength == KeyFileStrength::Moderate;
    const std::uint64_t ops = moderate ? crypto_pwhash_OPSLIMIT_MODERATE : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const std::uint64_t mem = moderate ? crypto_pwhash_MEMLIMIT_MODERATE : crypto_pwhash_MEMLIMIT_INTERACTIVE;

    std::vector<std::uint8_t> file(kFile);
    std::memcpy(file.data(), kMagic, 8);
    putLittleEndian<8>(file.data() + 8, ops);
    putLittleEndian<8>(file.data() + 16, mem);
    std::uint8_t* salt = file.data() + 24;
    std::uint8_t* nonce = salt + crypto_pwhash_SALTBYTES;
    randombytes_buf(salt, crypto_pwhash_SALTBYTES);
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);

    std::uint8_t text[kText];
    std::memcpy(text, secret.baseHash.data(), 32);
    putLittleEndian<4>(text + 32, secret.trustee);
    std::memcpy(text + 36, secret.box.publicKey.data(), 32);
    std::memcpy(text + 68, secret.box.secretKey.data(), 32);
    // Written as exactly 1 or 0 and read back as true only for 1; the share bytes are stored even
    // without a share.
    text[100] = secret.hasKeyShare ? 1 : 0;
    std::memcpy(text + 101, secret.keyShare.bytes().data(), 32);

    SecretKey key;
    if (!deriveKey(passphrase, salt, ops, mem, key)) {
        sodium_memzero(text, sizeof text);
        error = "not enough memory to derive the key from the passphrase";
        return false;
    }
    // The header is outside the box, but the salt and limits feed the key and the nonce feeds the
    // MAC check, so changing any of them makes opening fail.
    crypto_secretbox_easy(file.data() + kHeader, text, kText, nonce, key.data());
    sodium_memzero(text, sizeof text);

    const std::string temporary = path + ".tmp";
    // O_EXCL refuses a temporary file that already exists rather than writing through it.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    // Exactly 0600 whatever the umask left, before any byte is written.
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t written = 0;
    // write may take fewer bytes than asked, so the loop resumes where it stopped; zero or an
    // error ends it as a failure.
    while (ok && written < file.size()) {
        const ssize_t n = ::write(fd, file.data() + written, file.size() - written);
        ok = n > 0;
        written += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // rename swaps the file in whole, so readers see either the old file or the complete new one.
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool readTrusteeKeyFile(const std::string& path, std::string_view passphrase, TrusteeSecret& out, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Any group or other permission bit refuses the file, for example mode 640 or 604.
    if (::fstat(fd, &st) != 0 || (st.st_mode & 077) != 0) {
        ::close(fd);
        error = path + " may be read or changed by others than its owner (it must be mode 600)";
        return false;
    }
    // The buffer is one byte larger than a valid file, so a longer file reaches got = 214 and is
    // refused like a shorter one.
    std::vector<std::uint8_t> file(kFile + 1);
    std::size_t got = 0;
    ssize_t n = 0;
    while (got < file.size() && (n = ::read(fd, file.data() + got, file.size() - got)) > 0) {
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != kFile || std::memcmp(file.data(), kMagic, 8) != 0) {
        error = path + " is not a trustee key file";
        return false;
    }
    const std::uint64_t ops = getLittleEndian<8>(file.data() + 8);
    const std::uint64_t mem = getLittleEndian<8>(file.data() + 16);
    // The limits are read from the file itself, so they are bounded before they decide how much
    // time and memory the derivation takes.
    if (ops < crypto_pwhash_OPSLIMIT_INTERACTIVE || ops > crypto_pwhash_OPSLIMIT_SENSITIVE ||
        mem < crypto_pwhash_MEMLIMIT_INTERACTIVE || mem > crypto_pwhash_MEMLIMIT_SENSITIVE) {
        error = path + " asks for passphrase limits outside the accepted range";
        return false;
    }
    const std::uint8_t* salt = file.data() + 24;
    const std::uint8_t* nonce = salt + crypto_pwhash_SALTBYTES;
    SecretKey key;
    if (!deriveKey(passphrase, salt, ops, mem, key)) {
        error = "not enough memory to derive the key from the passphrase";
        return false;
    }
    std::uint8_t text[kText];
    if (crypto_secretbox_open_easy(text, file.data() + kHeader, kFile - kHeader, nonce, key.data()) != 0) {
        error = "the passphrase is wrong or the file was altered";
        return false;
    }
    TrusteeSecret secret;
    std::memcpy(secret.baseHash.data(), text, 32);
    secret.trustee = static_cast<std::uint32_t>(getLittleEndian<4>(text + 32));
    std::memcpy(secret.box.publicKey.data(), text + 36, 32);
    std::memcpy(secret.box.secretKey.data(), text + 68, 32);
    secret.hasKeyShare = text[100] == 1;
    // The share is parsed even when the flag is 0, so the stored bytes must still be accepted by
    // Scalar::fromBytes.
    const bool shareOk = Scalar::fromBytes(std::span<const std::uint8_t>(text + 101, 32), secret.keyShare);
    sodium_memzero(text, sizeof text);
    if (!shareOk) {
        error = path + " holds a malformed key share";
        return false;
    }
    out = secret;
    return true;
}

} // namespace jov::crypto
