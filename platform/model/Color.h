/*
 * A plain RGBA value with named constants and a rounding conversion from fractional components;
 * the defaulted comparison orders colours by red, then green, blue and alpha.
 */
#pragma once

#include <compare>
#include <cstdint>

// An RGBA colour, 8 bits a channel; the platform converts it to its own.
struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    // Opaque by default, so Color{} is opaque black, while clearColor has alpha 0.
    std::uint8_t alpha = 255;
    auto operator<=>(const Color&) const = default;

    static constexpr Color blackColor() { return {0, 0, 0, 255}; }
    static constexpr Color whiteColor() { return {255, 255, 255, 255}; }
    static constexpr Color redColor() { return {255, 0, 0, 255}; }
    static constexpr Color grayColor() { return {128, 128, 128, 255}; }
    static constexpr Color lightGrayColor() { return {170, 170, 170, 255}; }
    static constexpr Color darkGrayColor() { return {85, 85, 85, 255}; }
    static constexpr Color clearColor() { return {0, 0, 0, 0}; }
    // From components 0.0 ... 1.0.
    static constexpr Color fromRgbF(double r, double g, double b, double a = 1.0) {
        // Adding 0.5 before truncation rounds to nearest: 0.5 gives 128, 1.0 gives 255.
        return {static_cast<std::uint8_t>(r * 255.0 + 0.5), static_cast<std::uint8_t>(g * 255.0 + 0.5),
                static_cast<std::uint8_t>(b * 255.0 + 0.5), static_cast<std::uint8_t>(a * 255.0 + 0.5)};
    }
};
