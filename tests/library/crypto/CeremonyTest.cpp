// The trustees' key ceremony, 2 of 3: nobody holds the whole key, any two trustees decrypt, one cannot; shares
// are checked against the commitments; the key files keep a trustee's secret under its passphrase.

#include "CryptoTestEnvironment.h"
#include "DiscreteLog.h"
#include "Tally.h"
#include "TrusteeKeyFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace jov::crypto;

namespace {

// Three trustees, any two of whom must take part to decrypt.
constexpr std::uint32_t kTrustees = 3;
constexpr std::uint32_t kThreshold = 2;

// The whole ceremony as the three trustees run it, each step only with what it would have.
struct Ceremony {
    Digest baseHash = electionBaseHash({"board-2026", "Board", kTrustees, kThreshold});
    // Trustee i's box key pair is at index i − 1.
    std::vector<BoxKeyPair> boxes;
    std::vector<Dealing> dealings;
    std::vector<TrusteeCommitments> commitments;
    std::vector<Scalar> keyShares; // x_i, each held by trustee i alone
    Point publicKey;

    // Runs in order: every trustee publishes a box key before anyone deals, each dealer j seals
    // its shares to the others' box keys, then each trustee i gathers one share from each of the
    // three dealers and combines them into x_i. The public key is taken from the commitments
    // alone.
    Ceremony() {
        std::vector<BoxPublicKey> published;
        for (std::uint32_t i = 0; i < kTrustees; ++i) {
            boxes.push_back(makeBoxKeyPair());
            published.push_back(boxes.back().publicKey);
        }
        for (std::uint32_t j = 1; j <= kTrustees; ++j) {
            Dealing d;
            std::string error;
            EXPECT_TRUE(dealShares(baseHash, j, kThreshold, published, d, error)) << error;
            commitments.push_back(d.commitments);
            dealings.push_back(std::move(d));
        }
        for (std::uint32_t i = 1; i <= kTrustees; ++i) {
            std::vector<Scalar> received;
            for (const Dealing& d : dealings) {
                // A dealer's share for itself is not sealed; it comes straight from ownShare.
                if (d.commitments.trustee == i) {
                    received.push_back(d.ownShare);
                    continue;
                }
                // Each other dealer's share for trustee i is opened with i's box and checked
                // against that dealer's commitments before it is kept.
                for (const SealedShare& s : d.shares) {
                    if (s.to == i) {
                        Scalar share;
                        EXPECT_TRUE(openShare(baseHash, s, boxes[i - 1], share));
                        EXPECT_TRUE(verifyShare(d.commitments, i, share));
                        received.push_back(share);
                    }
                }
            }
            // One share from each dealer, the trustee's own included.
            EXPECT_EQ(received.size(), kTrustees);
            keyShares.push_back(combineShares(received));
        }
        publicKey = electionPublicKey(commitments);
    }
};

// Each candidate's total starts as an encryption of 0 and gains one encryption of 1 per vote, so a
// candidate with no votes still has a ciphertext and the sum encrypts the vote count.
std::vector<Ciphertext> tallyOf(const Point& key, const std::vector<std::uint8_t>& perCandidateVotes) {
    std::vector<Ciphertext> aggregate;
    for (std::uint8_t votes : perCandidateVotes) {
        Ciphertext sum = encryptSelection(key, 0, Scalar::random());
        for (std::uint8_t v = 0; v < votes; ++v) {
            sum = addCiphertexts(sum, encryptSelection(key, 1, Scalar::random()));
        }
        aggregate.push_back(sum);
    }
    return aggregate;
}

} // namespace

// Each commitment set must verify, g^x_i must equal trustee i's verification key, and i's proof
// must fail when checked for trustee i % 3 + 1 (1→2, 2→3, 3→1). The key is the sum of the dealers'
// commitment 0 in additive notation.
TEST(KeyCeremony, everyShareMatchesTheCommitmentsAndTheKeyIsTheirProduct) {
    const Ceremony c;
    std::string error;
    Point sumOfSecrets;
    for (std::uint32_t i = 1; i <= kTrustees; ++i) {
        EXPECT_TRUE(verifyCommitments(c.baseHash, kThreshold, c.commitments[i - 1], error)) << error;
        EXPECT_EQ(Point::mulBase(c.keyShares[i - 1]), verificationKey(c.commitments, i)) << "Y_i = g^x_i";
        const SchnorrProof proof = proveKeyShare(c.baseHash, i, verificationKey(c.commitments, i), c.keyShares[i - 1]);
        EXPECT_TRUE(verifyKeyShare(c.baseHash, i, verificationKey(c.commitments, i), proof));
        EXPECT_FALSE(verifyKeyShare(c.baseHash, i % kTrustees + 1, verificationKey(c.commitments, i), proof));
        sumOfSecrets = sumOfSecrets + c.commitments[i - 1].coefficients[0];
    }
    EXPECT_EQ(c.publicKey, sumOfSecrets);
    // The key shares lie on one line: any two of them interpolate the same secret, whose g-power is the key.
    for (const std::vector<std::uint32_t>& pair : std::vector<std::vector<std::uint32_t>>{{1, 2}, {1, 3}, {2, 3}}) {
        // Lagrange interpolation at zero over the pair of trustee numbers, each share weighted by
        // its coefficient.
        const Scalar secret = lagrangeCoefficient(pair[0], pair) * c.keyShares[pair[0] - 1] +
                              lagrangeCoefficient(pair[1], pair) * c.keyShares[pair[1] - 1];
        EXPECT_EQ(Point::mulBase(secret), c.publicKey) << pair[0] << "," << pair[1];
    }
    for (std::uint32_t i = 1; i <= kTrustees; ++i) {
        EXPECT_NE(Point::mulBase(c.keyShares[i - 1]), c.publicKey) << "no single share is the key";
    }
}

// Dealer 1's first sealed share goes to trustee 2. A sealed share must fail when opened by the
// wrong trustee, relabelled, opened under another election's base hash or altered in one byte; a
// commitment 0 swapped for the public key loses its proof.
TEST(KeyCeremony, aBadShareOrAShareForSomeoneElseIsCaught) {
    const Ceremony c;
    const Dealing& dealer = c.dealings[0];
    const SealedShare& toTwo = dealer.shares[0];
    ASSERT_EQ(toTwo.to, 2u);
    Scalar share;
    ASSERT_TRUE(openShare(c.baseHash, toTwo, c.boxes[1], share));
    EXPECT_FALSE(verifyShare(dealer.commitments, 2, share + Scalar::fromUint(1))) << "a wrong value";
    EXPECT_FALSE(verifyShare(dealer.commitments, 3, share)) << "checked as another trustee's";
    EXPECT_FALSE(openShare(c.baseHash, toTwo, c.boxes[2], share)) << "trustee 3 cannot open trustee 2's";
    SealedShare redirected = toTwo;
    redirected.to = 3;
    EXPECT_FALSE(openShare(c.baseHash, redirected, c.boxes[1], share)) << "relabelled";
    EXPECT_FALSE(openShare(electionBaseHash({"other", "Board", 3, 2}), toTwo, c.boxes[1], share)) << "other election";
    SealedShare altered = toTwo;
    altered.sealed[40] ^= 1;
    EXPECT_FALSE(openShare(c.baseHash, altered, c.boxes[1], share)) << "altered";
    TrusteeCommitments rogue = dealer.commitments;
    rogue.coefficients[0] = c.publicKey;
    std::string error;
    EXPECT_FALSE(verifyCommitments(c.baseHash, kThreshold, rogue, error)) << "a commitment it cannot prove";
    EXPECT_EQ(error, "the proof of its commitment 0 does not hold");
}

// Votes {3, 0, 5, 1} decrypt with a bound of 6. Every pair of trustees gives the same totals, in
// either order ({0, 2} and {2, 0}), and each partial decryption's proof holds against its
// trustee's verification key.
TEST(KeyCeremony, anyTwoTrusteesDecryptAndOneCannot) {
    const Ceremony c;
    const std::vector<std::uint8_t> votes = {3, 0, 5, 1};
    const std::vector<Ciphertext> aggregate = tallyOf(c.publicKey, votes);
    const Digest hash = tallyHash(c.baseHash, 6, c.baseHash);
    std::vector<PartialDecryption> partials;
    for (std::uint32_t i = 1; i <= kTrustees; ++i) {
        partials.push_back(partialDecrypt(hash, i, c.keyShares[i - 1], aggregate));
        std::size_t failed = 0;
        EXPECT_TRUE(
            verifyPartialDecryption(hash, verificationKey(c.commitments, i), aggregate, partials.back(), failed));
    }
    for (const std::vector<std::size_t>& pair : std::vector<std::vector<std::size_t>>{{0, 1}, {0, 2}, {1, 2}, {2, 0}}) {
        std::vector<std::uint64_t> totals;
        std::string error;
        ASSERT_TRUE(combineDecryptions(aggregate, {partials[pair[0]], partials[pair[1]]}, kThreshold, 6, totals, error))
            << error;
        EXPECT_EQ(totals, (std::vector<std::uint64_t>{3, 0, 5, 1}));
    }
    std::vector<std::uint64_t> totals;
    std::string error;
    // One partial is fewer than the threshold, and the same trustee twice counts as one.
    EXPECT_FALSE(combineDecryptions(aggregate, {partials[1]}, kThreshold, 6, totals, error));
    EXPECT_EQ(error, "decryptions from 1 trustees, where 2 are needed");
    EXPECT_FALSE(combineDecryptions(aggregate, {partials[1], partials[1]}, kThreshold, 6, totals, error))
        << "the same trustee twice is one trustee";
    // One trustee's share used as if it were the key: no total comes out.
    EXPECT_FALSE(combineDecryptions(aggregate, {partials[1]}, 1, 6, totals, error));
    // With a threshold of 1, one share's result is g to no total between 0 and 6; candidates are
    // numbered from 1.
    EXPECT_EQ(error, "candidate 1 decrypts to no total between 0 and 6");
}

// Adding the generator to the second candidate's share must fail the proof, and failed, set to 9
// beforehand, must come back as 1, the altered candidate's index. An honest partial checked under
// a tally hash made with 2 instead of 3 also fails.
TEST(KeyCeremony, aWrongPartialDecryptionFailsItsProof) {
    const Ceremony c;
    const std::vector<Ciphertext> aggregate = tallyOf(c.publicKey, {1, 2});
    const Digest hash = tallyHash(c.baseHash, 3, c.baseHash);
    PartialDecryption partial = partialDecrypt(hash, 2, c.keyShares[1], aggregate);
    std::size_t failed = 9;
    partial.shares[1] = partial.shares[1] + Point::generator();
    EXPECT_FALSE(verifyPartialDecryption(hash, verificationKey(c.commitments, 2), aggregate, partial, failed));
    EXPECT_EQ(failed, 1u);
    const PartialDecryption honest = partialDecrypt(hash, 2, c.keyShares[1], aggregate);
    EXPECT_FALSE(verifyPartialDecryption(tallyHash(c.baseHash, 2, c.baseHash), verificationKey(c.commitments, 2),
                                         aggregate, honest, failed))
        << "bound to the set of ballots it decrypts";
}

// The bound is inclusive: 100 is found and 101 is not; a random point is expected to fall outside
// too. found starts at 12345, so each match must overwrite it.
TEST(DiscreteLog, findsEveryValueUpToItsBoundAndNoneBeyond) {
    const DiscreteLog log(100);
    for (std::uint64_t m : {0u, 1u, 9u, 10u, 11u, 57u, 99u, 100u}) {
        std::uint64_t found = 12345;
        ASSERT_TRUE(log.solve(Point::mulBase(Scalar::fromUint(m)), found)) << m;
        EXPECT_EQ(found, m);
    }
    std::uint64_t found = 0;
    EXPECT_FALSE(log.solve(Point::mulBase(Scalar::fromUint(101)), found));
    EXPECT_FALSE(log.solve(Point::mulBase(Scalar::random()), found));
}

// Each test gets a directory named after the process id under the temporary directory, removed in
// TearDown, and a secret for trustee 2 with a fresh box key pair and key share.
class TrusteeKeyFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() / ("jov-key-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        m_secret.baseHash = electionBaseHash({"board-2026", "Board", 3, 2});
        m_secret.trustee = 2;
        m_secret.box = makeBoxKeyPair();
        m_secret.hasKeyShare = true;
        m_secret.keyShare = Scalar::random();
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string path() const { return (m_dir / "trustee-2.key").string(); }

    std::filesystem::path m_dir;
    TrusteeSecret m_secret;
};

// The file is written mode 600 and reads back field for field. A passphrase differing only in the
// case of its last letter is refused, a right passphrase on a mode-640 file is refused, and an
// empty passphrase is refused at writing.
TEST_F(TrusteeKeyFileTest, keepsTheSecretUnderThePassphraseForTheOwnerOnly) {
    std::string error;
    ASSERT_TRUE(writeTrusteeKeyFile(path(), "correct horse", m_secret, error, KeyFileStrength::Interactive)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    TrusteeSecret back;
    ASSERT_TRUE(readTrusteeKeyFile(path(), "correct horse", back, error)) << error;
    EXPECT_EQ(back.baseHash, m_secret.baseHash);
    EXPECT_EQ(back.trustee, 2u);
    EXPECT_EQ(back.box.publicKey, m_secret.box.publicKey);
    EXPECT_EQ(back.box.secretKey, m_secret.box.secretKey);
    EXPECT_TRUE(back.hasKeyShare);
    EXPECT_EQ(back.keyShare, m_secret.keyShare);

    EXPECT_FALSE(readTrusteeKeyFile(path(), "correct horsE", back, error));
    EXPECT_EQ(error, "the passphrase is wrong or the file was altered");
    ::chmod(path().c_str(), 0640);
    EXPECT_FALSE(readTrusteeKeyFile(path(), "correct horse", back, error));
    EXPECT_NE(error.find("must be mode 600"), std::string::npos) << error;
    EXPECT_FALSE(writeTrusteeKeyFile(path(), "", m_secret, error, KeyFileStrength::Interactive));
    EXPECT_EQ(error, "the passphrase is empty");
}

// Flips the lowest bit of the fifth byte from the end; with the right passphrase the read fails
// with the same message as a wrong passphrase.
TEST_F(TrusteeKeyFileTest, anAlteredFileIsRefused) {
    std::string error;
    ASSERT_TRUE(writeTrusteeKeyFile(path(), "correct horse", m_secret, error, KeyFileStrength::Interactive)) << error;
    std::FILE* f = std::fopen(path().c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, -5, SEEK_END);
    const int c = std::fgetc(f);
    std::fseek(f, -5, SEEK_END);
    std::fputc(c ^ 1, f);
    std::fclose(f);
    TrusteeSecret back;
    EXPECT_FALSE(readTrusteeKeyFile(path(), "correct horse", back, error));
    EXPECT_EQ(error, "the passphrase is wrong or the file was altered");
}
