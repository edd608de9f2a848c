#include "Point.h"

#include "ConstantTime.h"

#include <sodium.h>

#include <cstring>

namespace jov::crypto {

GroupOperationCounts& groupOperationCounts() {
    thread_local GroupOperationCounts counts;
    return counts;
}

const Point& Point::generator() {
    static const Point g = mulBase(Scalar::fromUint(1));
    return g;
}

bool Point::fromBytes(std::span<const std::uint8_t> bytes, Point& out) {
    if (bytes.size() != kBytes || crypto_core_ristretto255_is_valid_point(bytes.data()) != 1) {
        return false;
    }
    std::memcpy(out.m_bytes.data(), bytes.data(), kBytes);
    return true;
}

Point Point::fromHash(std::span<const std::uint8_t, 64> wide) {
    Point p;
    crypto_core_ristretto255_from_hash(p.m_bytes.data(), wide.data());
    return p;
}

Point Point::select(std::uint8_t choice, const Point& whenZero, const Point& whenOne) {
    Point p;
    p.m_bytes = constantTimeSelect(choice, whenZero.m_bytes, whenOne.m_bytes);
    return p;
}

// libsodium answers -1 when the product is the identity; it has then written the identity's encoding (zeros),
// which is the right answer here. The result is not looked at, so that nothing branches on a secret scalar.
Point Point::mulBase(const Scalar& s) {
    Point p;
    ++groupOperationCounts().baseMultiplications;
    (void)!crypto_scalarmult_ristretto255_base(p.m_bytes.data(), s.bytes().data());
    return p;
}

Point Point::mul(const Scalar& s) const {
    Point p;
    ++groupOperationCounts().multiplications;
    (void)!crypto_scalarmult_ristretto255(p.m_bytes.data(), s.bytes().data(), m_bytes.data());
    return p;
}

// Both operands are valid encodings by construction, so addition cannot fail.
Point Point::operator+(const Point& o) const {
    Point p;
    ++groupOperationCounts().additions;
    crypto_core_ristretto255_add(p.m_bytes.data(), m_bytes.data(), o.m_bytes.data());
    return p;
}

Point Point::operator-(const Point& o) const {
    Point p;
    ++groupOperationCounts().additions;
    crypto_core_ristretto255_sub(p.m_bytes.data(), m_bytes.data(), o.m_bytes.data());
    return p;
}

bool Point::isIdentity() const {
    return sodium_is_zero(m_bytes.data(), kBytes) == 1;
}

bool Point::operator==(const Point& o) const {
    return sodium_memcmp(m_bytes.data(), o.m_bytes.data(), kBytes) == 0;
}

} // namespace jov::crypto
