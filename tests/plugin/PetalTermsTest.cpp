// The Petalfall flower's petal terms as the effect computes them (algebra on
// the unit vector, petalfall.glsl) against the formulas they replace
// (angle by arctangent, its position in one of eight sectors by fract, and
// cosines of that), on a table of directions: the axes, the sector
// boundaries where fract jumps, petal axes, directions in between, and
// vectors from the tiniest to the largest.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265359;
constexpr double kTau = 6.28318530718;

struct PetalTerms {
    double outer;   // cos(pf * PI), the outer petals' axis term
    double inner;   // cos(pf2 * PI), the inner petals', half a sector on
    double colour;  // cos(pf * TAU), the outer petals' shading
};

double fract(double x) { return x - std::floor(x); }

// As written in the effect's description: atan with its guard at the origin.
PetalTerms byAngle(double x, double y) {
    const double a = (std::abs(x) < 1e-20 && std::abs(y) < 1e-20) ? 0.0 : std::atan2(y, x);
    const double pf = fract(a / kTau * 8.0) - 0.5;
    const double pf2 = fract(a / kTau * 8.0 + 0.5) - 0.5;
    return {std::max(std::cos(pf * kPi), 0.0), std::max(std::cos(pf2 * kPi), 0.0), std::cos(pf * kPi * 2.0)};
}

// As petalfall.glsl computes them, in the shader's single precision.
PetalTerms byAlgebra(float x, float y) {
    const float len = std::sqrt(x * x + y * y);
    const float ux = len > 0.0f ? x / len : 1.0f, uy = len > 0.0f ? y / len : 0.0f;
    const float c2 = ux * ux - uy * uy, s2 = 2.0f * ux * uy;
    const float c4 = c2 * c2 - s2 * s2, s4 = 2.0f * c2 * s2;
    const float cos8 = c4 * c4 - s4 * s4;
    return {std::fabs(s4), std::fabs(c4), -cos8};
}

TEST(PetalTerms, AlgebraOnTheUnitVectorMatchesTheAngleFormulas) {
    std::vector<std::pair<double, double>> directions;
    for (int k = 0; k < 64; ++k) {
        const double sector = kTau / 8.0;
        for (double within : {0.0, 0.5, 0.25, 0.999, 0.001, 0.37}) {
            const double a = -kPi + (k / 8) * sector + within * sector + (k % 8) * kTau / 64.0;
            directions.push_back({std::cos(a), std::sin(a)});
        }
    }
    const std::pair<double, double> special[] = {
        {1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1},  // axes and diagonals
        {-1, -0.0}, {-1, 1e-12}, {-1, -1e-12},                                 // either side of atan's cut
        {3e-7, 4e-7}, {1e-15, -2e-15}, {250.0, -333.0}, {0.0, 0.0}, {1e-30, 1e-30}};
    directions.insert(directions.end(), std::begin(special), std::end(special));

    double largest = 0.0;
    std::string worst;
    for (const auto& [x, y] : directions) {
        const PetalTerms want = byAngle(x, y);
        const PetalTerms got = byAlgebra(float(x), float(y));
        const double d[] = {got.outer - want.outer, got.inner - want.inner, got.colour - want.colour};
        for (double v : d)
            if (std::abs(v) > largest) {
                largest = std::abs(v);
                worst = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
    }
    // Single against double precision: a few units in the last place of a float.
    EXPECT_LT(largest, 2e-6) << "worst at " << worst;
}

TEST(PetalTerms, TheSameAfterThePowerAndTheEdgeMix) {
    // e1 = mix(0.3, 1, outer^1.3) and e2 = 0.62 mix(0.35, 1, inner^1.3): the
    // petal edges in units of R, whose error moves a flower's outline.
    double largest = 0.0;
    for (int k = 0; k <= 3600; ++k) {
        const double a = k * kTau / 3600.0;
        const PetalTerms want = byAngle(std::cos(a), std::sin(a));
        const PetalTerms got = byAlgebra(float(std::cos(a)), float(std::sin(a)));
        const double e1 = 0.3 + 0.7 * std::pow(want.outer, 1.3), e1n = 0.3 + 0.7 * std::pow(got.outer, 1.3);
        const double e2 = 0.62 * (0.35 + 0.65 * std::pow(want.inner, 1.3));
        const double e2n = 0.62 * (0.35 + 0.65 * std::pow(got.inner, 1.3));
        largest = std::max({largest, std::abs(e1 - e1n), std::abs(e2 - e2n)});
    }
    // A flower of 200 pixels' radius moves its outline by under a thousandth of a pixel.
    EXPECT_LT(largest, 5e-6);
}

}  // namespace
