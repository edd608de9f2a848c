#include "ElGamal.h"

namespace jov::crypto {

Ciphertext encryptSelection(const Point& publicKey, std::uint8_t m, const Scalar& r) {
    // g^m is chosen between the identity and g by a mask, so that a 0 costs exactly what a 1 costs.
    const Point gm = Point::select(m, Point::identity(), Point::generator());
    return {Point::mulBase(r), publicKey.mul(r) + gm};
}

Ciphertext addCiphertexts(const Ciphertext& a, const Ciphertext& b) {
    return {a.alpha + b.alpha, a.beta + b.beta};
}

} // namespace jov::crypto
