// Known answers for the group and the hashing the scheme stands on. The ristretto255 vectors are those of
// RFC 9496, appendix A: the encodings of 0·B … 15·B, encodings every decoder must refuse, and the one-way map
// applied to SHA-512 of seven sentences.

#include "CryptoTestEnvironment.h"
#include "Point.h"
#include "Scalar.h"
#include "Transcript.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <string>
#include <vector>

using namespace jov::crypto;

namespace {

// Entry k is the expected encoding of k·B, so the table must keep this order and hold exactly as
// many entries as the multiples test's loop bound of 16.
const char* const kMultiples[16] = {
    "0000000000000000000000000000000000000000000000000000000000000000",
    "e2f2ae0a6abc4e71a884a961c500515f58e30b6aa582dd8db6a65945e08d2d76",
    "6a493210f7499cd17fecb510ae0cea23a110e8d5b901f8acadd3095c73a3b919",
    "94741f5d5d52755ece4f23f044ee27d5d1ea1e2bd196b462166b16152a9d0259",
    "da80862773358b466ffadfe0b3293ab3d9fd53c5ea6c955358f568322daf6a57",
    "e882b131016b52c1d3337080187cf768423efccbb517bb495ab812c4160ff44e",
    "f64746d3c92b13050ed8d80236a7f0007c3b3f962f5ba793d19a601ebb1df403",
    "44f53520926ec81fbd5a387845beb7df85a96a24ece18738bdcfa6a7822a176d",
    "903293d8f2287ebe10e2374dc1a53e0bc887e592699f02d077d5263cdd55601c",
    "02622ace8f7303a31cafc63f8fc48fdc16e1c8c8d234b2f0d6685282a9076031",
    "20706fd788b2720a1ed2a5dad4952b01f413bcf0e7564de8cdc816689e2db95f",
    "bce83f8ba5dd2fa572864c24ba1810f9522bc6004afe95877ac73241cafdab42",
    "e4549ee16b9aa03099ca208c67adafcafa4c3f3e4e5303de6026e3ca8ff84460",
    "aa52e000df2e16f55fb1032fc33bc42742dad6bd5a8fc0be0167436c5948501f",
    "46376b80f409b29dc2b5f6f0c52591990896e5716f41477cd30085ab7f10301e",
    "e0c418f7c8d9c4cdd7395b93ea124f3ad99021bb681dfc3302a9d99a2e53e64e",
};

// Each entry is read into a 32-byte array under an ASSERT, so each must stay exactly 64 hex
// digits. Otherwise the refusal test stops at the malformed entry instead of testing the decoder.
const char* const kInvalid[] = {
    // not canonical field elements
    "00ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "f3ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    // negative field elements
    "0100000000000000000000000000000000000000000000000000000000000000",
    "01ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "ed57ffd8c914fb201471d1c3d245ce3c746fcbe63a3679d51b6a516ebebe0e20",
    "c34c4e1826e5d403b78e246e88aa051c36ccf0aafebffe137d148a2bf9104562",
    "c940e5a4404157cfb1628b108db051a8d439e1a421394ec4ebccb9ec92a8ac78",
    "47cfc5497c53dc8e61c91d17fd626ffb1c49e2bca94eed052281b510b1117a24",
    "f1c6165d33367351b0da8f6e4511010c68174a03b6581212c71c0e1d026c3c72",
    "87260f7a2f12495118360f02c26a470f450dadf34a413d21042b43b9d93e1309",
    // x² not a square
    "26948d35ca62e643e26a83177332e6b6afeb9d08e4268b650f1f5bbd8d81d371",
    "4eac077a713c57b4f4397629a4145982c661f48044dd3f96427d40b147d9742f",
    "de6a7b00deadc788eb6b6c8d20c0ae96c2f2019078fa604fee5b87d6e989ad7b",
    "bcab477be20861e01e4a0e295284146a510150d9817763caf1a6f4b422d67042",
    "2a292df7e32cababbd9de088d1d1abec9fc0440f637ed2fba145094dc14bea08",
    "f4a9e534fc0d216c44b218fa0c42d99635a0127ee2e53c712f70609649fdff22",
    "8268436f8c4126196cf64b3c7ddbda90746a378625f9813dd9b8457077256731",
    "2810e5cbc2cc4d4eece54f61c6f69758e289aa7ab440b3cbeaa21995c2f4232b",
    // x·y negative
    "3eb858e78f5a7254d8c9731174a94f76755fd3941c0ac93735c07ba14579630e",
    "a45fdc55c76448c049a1ab33f17023edfb2be3581e9c7aade8a6125215e04220",
    "d483fe813c6ba647ebbfd3ec41adca1c6130c2beeee9d9bf065c8d151c5f396e",
    "8a2e1d30050198c65a54483123960ccc38aef6848e1ec8f5f780e8523769ba32",
    "32888462f8b486c68ad7dd9610be5192bbeaf3b443951ac1a8118419d9fa097b",
    "227142501b9d4355ccba290404bde41575b037693cef1f438c47f8fbf35d1165",
    "5c37cc491da847cfeb9281d407efc41e15144c876e0170b499a96a22ed31e01e",
    "445425117cb8c90edcbc7c1cc0e74f747f2c1efa5630a967c64f287792a48a4b",
    // s = −1, so that y = 0
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
};

// Pairs an input sentence with the expected hex encoding of Point::fromHash applied to that
// sentence's SHA-512 digest.
struct HashVector {
    const char* sentence;
    const char* encoding;
};
// The one-way-map test walks all seven pairs. A sentence's exact characters, spacing and final
// punctuation all feed the hash.
const HashVector kHashVectors[] = {
    {"Ristretto is traditionally a short shot of espresso coffee",
     "3066f82a1a747d45120d1740f14358531a8f04bbffe6a819f86dfe50f44a0a46"},
    {"made with the normal amount of ground coffee but extracted with",
     "f26e5b6f7d362d2d2a94c5d0e7602cb4773c95a2e5c31a64f133189fa76ed61b"},
    {"about half the amount of water in the same amount of time",
     "006ccd2a9e6867e6a2c5cea83d3302cc9de128dd2a9a57dd8ee7b9d7ffe02826"},
    {"by using a finer grind.", "f8f0c87cf237953c5890aec3998169005dae3eca1fbb04548c635953c817f92a"},
    {"This produces a concentrated shot of coffee per volume.",
     "ae81e7dedf20a497e10c304a765c1767a42d6e06029758d2d7e8ef7cc4c41179"},
    {"Just pulling a normal shot short will produce a weaker shot",
     "e2705652ff9f5e44d3e841bf1c251cf7dddb77d140870d1ab2ed64f1a9ce8628"},
    {"and is not a Ristretto as some believe.", "80bd07262511cdde4863f8a7434cef696750681cb9510eea557088f76d9e5065"},
};

// Records a non-fatal failure, tagged with the hex, if either decoding step fails. It still
// returns a Point, in whatever state fromBytes left p.
Point pointFromHex(const char* hex) {
    std::array<std::uint8_t, 32> bytes{};
    // EXPECT rather than ASSERT: gtest's ASSERT macros return from the enclosing function and so
    // only compile in functions returning void.
    EXPECT_TRUE(fromHex(hex, std::span(bytes)));
    Point p;
    EXPECT_TRUE(Point::fromBytes(bytes, p)) << hex;
    return p;
}

} // namespace

// Reaches k·B in three independent ways (mulBase, generator().mul, and repeated addition) and
// requires all three to give entry k. Decoding entry k must also give back the summed point.
TEST(Ristretto255, multiplesOfTheGeneratorHaveTheKnownEncodings) {
    // sum is compared with entry 0 before any addition. So a default-constructed Point must encode
    // exactly like 0·B.
    Point sum;
    for (std::uint64_t k = 0; k < 16; ++k) {
        EXPECT_EQ(toHex(Point::mulBase(Scalar::fromUint(k)).bytes()), kMultiples[k]) << k << "·B by mulBase";
        EXPECT_EQ(toHex(Point::generator().mul(Scalar::fromUint(k)).bytes()), kMultiples[k]) << k << "·B by mul";
        EXPECT_EQ(toHex(sum.bytes()), kMultiples[k]) << k << "·B by additions";
        EXPECT_EQ(pointFromHex(kMultiples[k]), sum);
        // The addition comes after the checks, so sum holds k·B throughout iteration k. Moved
        // above them, every comparison would be off by one multiple.
        sum = sum + Point::generator();
    }
    // Shows a default-constructed Scalar acts as zero. The checks of ℓ − 1 + 1 and of inversion
    // further down also rely on this.
    EXPECT_TRUE(Point::mulBase(Scalar()).isIdentity());
}

TEST(Ristretto255, invalidEncodingsAreRefused) {
    for (const char* hex : kInvalid) {
        std::array<std::uint8_t, 32> bytes{};
        ASSERT_TRUE(fromHex(hex, std::span(bytes)));
        // Seeded with the generator rather than a default point. A refused decode that still
        // overwrote p, even with the identity, then shows up as a mismatch.
        Point p = Point::generator();
        EXPECT_FALSE(Point::fromBytes(bytes, p)) << hex;
        EXPECT_EQ(p, Point::generator()) << "a refused encoding leaves the point as it was";
    }
    Point p;
    // A 31-byte std::vector checks that the length itself is validated, not just the contents of a
    // fixed 32-byte array.
    EXPECT_FALSE(Point::fromBytes(std::vector<std::uint8_t>(31, 0), p)) << "a short encoding";
}

TEST(Ristretto255, oneWayMapOfHashesHasTheKnownEncodings) {
    for (const HashVector& v : kHashVectors) {
        // 64 bytes is the SHA-512 output size and the wide input that fromHash consumes.
        std::array<std::uint8_t, 64> wide{};
        // strlen leaves out the terminating NUL, so only the sentence's characters are hashed. The
        // cast matches libsodium's unsigned char interface.
        crypto_hash_sha512(wide.data(), reinterpret_cast<const unsigned char*>(v.sentence), std::strlen(v.sentence));
        EXPECT_EQ(toHex(Point::fromHash(wide).bytes()), v.encoding) << v.sentence;
    }
}

TEST(Scalars, onlyCanonicalEncodingsAreAccepted) {
    // ℓ = 2^252 + 27742317777372353535851937790883648493, little-endian.
    std::array<std::uint8_t, 32> order{};
    ASSERT_TRUE(fromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010", std::span(order)));
    Scalar s;
    EXPECT_FALSE(Scalar::fromBytes(order, s)) << "ℓ itself";
    // The lowest byte is nonzero, so subtracting one there needs no borrow and turns the array
    // into ℓ − 1.
    order[0] -= 1;
    ASSERT_TRUE(Scalar::fromBytes(order, s)) << "ℓ − 1";
    // The largest canonical scalar plus one must wrap round to zero modulo ℓ.
    EXPECT_EQ(s + Scalar::fromUint(1), Scalar()) << "ℓ − 1 + 1 = 0";
    std::array<std::uint8_t, 32> high{};
    // All bytes 0xff is far above ℓ. fromBytes must refuse it rather than silently reduce it.
    high.fill(0xff);
    EXPECT_FALSE(Scalar::fromBytes(high, s));
}

TEST(Scalars, arithmeticAndSelectionAgreeWithTheGroup) {
    const Scalar a = Scalar::random();
    const Scalar b = Scalar::random();
    // mulBase must turn scalar addition, multiplication and subtraction into the matching point
    // operations. With a = 2 and b = 3, both sides of the first check are 5·B.
    EXPECT_EQ(Point::mulBase(a) + Point::mulBase(b), Point::mulBase(a + b));
    EXPECT_EQ(Point::mulBase(a).mul(b), Point::mulBase(a * b));
    EXPECT_EQ(Point::mulBase(a) - Point::mulBase(b), Point::mulBase(a - b));
    Scalar inverse;
    // a is random, so it is zero only with negligible chance, and an inverse is expected.
    ASSERT_TRUE(a.invert(inverse));
    EXPECT_EQ(a * inverse, Scalar::fromUint(1));
    // Zero has no inverse, and invert reports that by returning false.
    EXPECT_FALSE(Scalar().invert(inverse));
    // Selector 0 picks the first operand and 1 the second, for scalars and points alike.
    EXPECT_EQ(Scalar::select(0, a, b), a);
    EXPECT_EQ(Scalar::select(1, a, b), b);
    EXPECT_EQ(Point::select(0, Point::mulBase(a), Point::generator()), Point::mulBase(a));
    EXPECT_EQ(Point::select(1, Point::mulBase(a), Point::generator()), Point::generator());
}

TEST(Transcripts, everyItemAndItsBoundaryCounts) {
    const Digest base = Transcript("jov/test").addText("a", "bc").digest();
    EXPECT_EQ(Transcript("jov/test").addText("a", "bc").digest(), base) << "deterministic";
    EXPECT_NE(Transcript("jov/other").addText("a", "bc").digest(), base) << "the domain";
    // "a"+"bc" and "ab"+"c" join to the same three characters. Their digests differ only if the
    // transcript marks where a label ends.
    EXPECT_NE(Transcript("jov/test").addText("ab", "c").digest(), base) << "where a label ends";
    EXPECT_NE(Transcript("jov/test").addText("a", "bd").digest(), base) << "the value";
    // Splitting the value across a second item with an empty label must also change the digest, so
    // items are delimited as well as labels.
    EXPECT_NE(Transcript("jov/test").addText("a", "b").addText("", "c").digest(), base) << "one item or two";
    Transcript t("jov/test");
    t.addText("a", "bc");
    // Adding to t afterwards must leave fork's digest at base, so a copied Transcript carries
    // independent state.
    const Transcript fork = t;
    t.addNumber("n", 1);
    EXPECT_EQ(fork.digest(), base) << "a copy is a fork";
    EXPECT_NE(t.digest(), base);
}
