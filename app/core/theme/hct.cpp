#include "core/theme/hct.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tarvo {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

Vec3 times(const Mat3& m, const Vec3& v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Mat3 inverseOf(const Mat3& m)
{
    const double a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2], g = m[2][0],
                 h = m[2][1], i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {{{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
             {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
             {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}}};
}

// Linear sRGB (0..1) to CIE XYZ (0..100) for the sRGB primaries and the D65 white.
constexpr Mat3 kSrgbToXyz{{{41.233895, 35.762064, 18.051042},
                           {21.26, 71.52, 7.22},
                           {1.932141, 11.916382, 95.034478}}};

// The CAT16 cone space of CAM16.
constexpr Mat3 kXyzToCone{{{0.401288, 0.650173, -0.051461},
                           {-0.250268, 1.204414, 0.045854},
                           {-0.002079, 0.048952, 0.953127}}};

// The opponent signals in terms of the compressed cone responses: p2 = 2R' + G' + B'/20 (the
// achromatic signal), a = R' - 12G'/11 + B'/11 and b = (R' + G' - 2B')/9.
constexpr Mat3 kConeToOpponent{{{2.0, 1.0, 1.0 / 20.0}, {1.0, -12.0 / 11.0, 1.0 / 11.0}, {1.0 / 9.0, 1.0 / 9.0, -2.0 / 9.0}}};

double srgbToLinear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int linearToSrgb(double linear)
{
    const double l = std::clamp(linear, 0.0, 1.0);
    const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
    return std::clamp(int(std::lround(c * 255.0)), 0, 255);
}

// The viewing conditions every colour is seen under, and the model's values that follow from them.
struct Viewing {
    Mat3 linearFromXyz{};
    Mat3 xyzFromCone{};
    Mat3 coneFromOpponent{};
    Vec3 discount{}; // the degree of adaptation applied per cone channel
    double fl = 0, n = 0, z = 0, nbb = 0, c = 0, nc = 0, aw = 0;
    // R' + G' + 21B'/20 as a function of (p2, a, b): its weights.
    Vec3 denominator{};

    static const Viewing& standard()
    {
        static const Viewing v = make();
        return v;
    }

    // The compression of an adapted cone signal, with the model's offset of 0.1.
    double compress(double adapted) const
    {
        const double x = std::pow(fl * std::abs(adapted) / 100.0, 0.42);
        return std::copysign(400.0 * x / (x + 27.13), adapted) + 0.1;
    }

    // The inverse of compress; none where the signal lies beyond what the compression can reach.
    std::optional<double> expand(double compressed) const
    {
        const double x = compressed - 0.1;
        if (std::abs(x) >= 400.0)
            return std::nullopt;
        const double base = 27.13 * std::abs(x) / (400.0 - std::abs(x));
        return std::copysign(100.0 / fl * std::pow(base, 1.0 / 0.42), x);
    }

    double eccentricity(double hueRadians) const { return 0.25 * (std::cos(hueRadians + 2.0) + 3.8); }
    double chromaFactor() const { return std::pow(1.64 - std::pow(0.29, n), 0.73); }
    double tFactor() const { return 50000.0 / 13.0 * nc * nbb; }

private:
    static Viewing make()
    {
        Viewing v;
        v.linearFromXyz = inverseOf(kSrgbToXyz);
        v.xyzFromCone = inverseOf(kXyzToCone);
        v.coneFromOpponent = inverseOf(kConeToOpponent);
        const Vec3 whiteXyz = times(kSrgbToXyz, {1.0, 1.0, 1.0});
        // A display of 200 cd/m² white seen against a mid-grey background (L* 50), average surround.
        const double backgroundY = tone_contrast::luminanceOf(50.0);
        const double adaptingLuminance = 200.0 / std::numbers::pi * backgroundY / 100.0;
        const double f = 1.0;
        v.c = 0.69;
        v.nc = 1.0;
        const double degree = std::clamp(f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);
        const Vec3 whiteCone = times(kXyzToCone, whiteXyz);
        for (int i = 0; i < 3; ++i)
            v.discount[i] = degree * (whiteXyz[1] / whiteCone[i]) + 1.0 - degree;
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        v.fl = 0.2 * k4 * (5.0 * adaptingLuminance) + 0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(5.0 * adaptingLuminance);
        v.n = backgroundY / whiteXyz[1];
        v.z = 1.48 + std::sqrt(v.n);
        v.nbb = 0.725 / std::pow(v.n, 0.2);
        Vec3 compressed{};
        for (int i = 0; i < 3; ++i)
            compressed[i] = v.compress(v.discount[i] * whiteCone[i]);
        v.aw = (2.0 * compressed[0] + compressed[1] + compressed[2] / 20.0 - 0.305) * v.nbb;
        const Vec3 weights{1.0, 1.0, 21.0 / 20.0};
        for (int j = 0; j < 3; ++j)
            v.denominator[j] = weights[0] * v.coneFromOpponent[0][j] + weights[1] * v.coneFromOpponent[1][j]
                               + weights[2] * v.coneFromOpponent[2][j];
        return v;
    }
};

struct Appearance {
    double lightness, chroma, hue;
};

Appearance appearanceOf(const Vec3& xyz)
{
    const Viewing& v = Viewing::standard();
    const Vec3 cone = times(kXyzToCone, xyz);
    Vec3 compressed{};
    for (int i = 0; i < 3; ++i)
        compressed[i] = v.compress(v.discount[i] * cone[i]);
    const Vec3 opponent = times(kConeToOpponent, compressed);
    const double a = opponent[1], b = opponent[2];
    double hue = std::atan2(b, a) * 180.0 / std::numbers::pi;
    if (hue < 0)
        hue += 360.0;
    const double achromatic = (opponent[0] - 0.305) * v.nbb;
    const double lightness = 100.0 * std::pow(std::max(0.0, achromatic / v.aw), v.c * v.z);
    const double denominator = compressed[0] + compressed[1] + 21.0 / 20.0 * compressed[2];
    const double t = denominator == 0.0
                         ? 0.0
                         : v.tFactor() * v.eccentricity(hue * std::numbers::pi / 180.0) * std::hypot(a, b) / denominator;
    const double chroma = std::pow(t, 0.9) * std::sqrt(lightness / 100.0) * v.chromaFactor();
    return {lightness, chroma, hue};
}

// The linear sRGB of a lightness, chroma and hue; none where the model has no colour for them.
std::optional<Vec3> linearOf(double lightness, double chroma, double hueDegrees)
{
    const Viewing& v = Viewing::standard();
    if (lightness <= 0.0)
        return Vec3{0.0, 0.0, 0.0};
    const double hue = hueDegrees * std::numbers::pi / 180.0;
    const double t = std::pow(chroma / (std::sqrt(lightness / 100.0) * v.chromaFactor()), 1.0 / 0.9);
    const double achromatic = v.aw * std::pow(lightness / 100.0, 1.0 / (v.c * v.z));
    const double p2 = achromatic / v.nbb + 0.305;
    // t = tFactor · e_t · r / (d0·p2 + r·(d1·cos h + d2·sin h)), solved for the opponent radius r.
    const double below = v.tFactor() * v.eccentricity(hue) - t * (v.denominator[1] * std::cos(hue) + v.denominator[2] * std::sin(hue));
    if (below <= 0.0)
        return std::nullopt;
    const double r = t * v.denominator[0] * p2 / below;
    const Vec3 compressed = times(v.coneFromOpponent, {p2, r * std::cos(hue), r * std::sin(hue)});
    Vec3 cone{};
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> adapted = v.expand(compressed[i]);
        if (!adapted)
            return std::nullopt;
        cone[i] = *adapted / v.discount[i];
    }
    return times(v.linearFromXyz, times(v.xyzFromCone, cone));
}

double luminanceOfLinear(const Vec3& linear)
{
    return kSrgbToXyz[1][0] * linear[0] + kSrgbToXyz[1][1] * linear[1] + kSrgbToXyz[1][2] * linear[2];
}

// The colour of a chroma and hue at a luminance: the model's lightness is searched for, since it
// follows luminance only through the cone responses. Luminance rises with lightness at a fixed
// chroma and hue; where the model has no colour (too little lightness for the chroma) it counts as
// too dark.
std::optional<Vec3> linearAtLuminance(double chroma, double hue, double luminance)
{
    double low = 0.0, high = 200.0;
    std::optional<Vec3> found;
    for (int i = 0; i < 64; ++i) {
        const double mid = (low + high) / 2.0;
        const std::optional<Vec3> at = linearOf(mid, chroma, hue);
        if (!at || luminanceOfLinear(*at) < luminance) {
            low = mid;
        } else {
            high = mid;
            found = at;
        }
    }
    return found;
}

bool inSrgb(const std::optional<Vec3>& linear)
{
    constexpr double kSlack = 1e-6;
    return linear && std::all_of(linear->begin(), linear->end(), [](double c) { return c >= -kSlack && c <= 1.0 + kSlack; });
}

QRgb argbOfLinear(const Vec3& linear)
{
    return qRgb(linearToSrgb(linear[0]), linearToSrgb(linear[1]), linearToSrgb(linear[2]));
}

} // namespace

Hct Hct::fromArgb(QRgb argb)
{
    const Vec3 linear{srgbToLinear(qRed(argb)), srgbToLinear(qGreen(argb)), srgbToLinear(qBlue(argb))};
    const Vec3 xyz = times(kSrgbToXyz, linear);
    const Appearance seen = appearanceOf(xyz);
    return {seen.hue, seen.chroma, tone_contrast::toneOf(xyz[1])};
}

QRgb Hct::toArgb() const
{
    if (tone <= 0.0)
        return qRgb(0, 0, 0);
    if (tone >= 100.0)
        return qRgb(255, 255, 255);
    const double luminance = tone_contrast::luminanceOf(tone);
    const double h = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
    const double asked = std::max(0.0, chroma);
    std::optional<Vec3> best = linearAtLuminance(asked, h, luminance);
    if (!inSrgb(best)) {
        // The gamut at one hue and tone reaches from the grey axis out to one edge: the largest
        // chroma inside is found by halving.
        double low = 0.0, high = asked;
        best = linearAtLuminance(0.0, h, luminance);
        for (int i = 0; i < 40 && inSrgb(best); ++i) {
            const double mid = (low + high) / 2.0;
            const std::optional<Vec3> at = linearAtLuminance(mid, h, luminance);
            if (inSrgb(at)) {
                low = mid;
                best = at;
            } else {
                high = mid;
            }
        }
    }
    if (!inSrgb(best)) {
        // Nearest white and black the model's own grey leans off the sRGB axis; the sRGB grey of
        // the tone is the colour left.
        const double grey = luminance / 100.0;
        return argbOfLinear({grey, grey, grey});
    }
    return argbOfLinear(*best);
}

namespace tone_contrast {

double luminanceOf(double tone)
{
    const double t = std::clamp(tone, 0.0, 100.0);
    constexpr double kKappa = 24389.0 / 27.0;
    return 100.0 * (t > 8.0 ? std::pow((t + 16.0) / 116.0, 3.0) : t / kKappa);
}

double toneOf(double luminance)
{
    const double y = std::clamp(luminance / 100.0, 0.0, 1.0);
    constexpr double kEpsilon = 216.0 / 24389.0;
    constexpr double kKappa = 24389.0 / 27.0;
    return y > kEpsilon ? 116.0 * std::cbrt(y) - 16.0 : kKappa * y;
}

double ratio(double toneA, double toneB)
{
    const double a = luminanceOf(toneA), b = luminanceOf(toneB);
    return (std::max(a, b) + 5.0) / (std::min(a, b) + 5.0);
}

std::optional<double> lighterReaching(double tone, double wanted)
{
    const double needed = wanted * (luminanceOf(tone) + 5.0) - 5.0;
    if (needed > 100.0 + 1e-9)
        return std::nullopt;
    return std::min(100.0, toneOf(needed));
}

std::optional<double> darkerReaching(double tone, double wanted)
{
    const double needed = (luminanceOf(tone) + 5.0) / wanted - 5.0;
    if (needed < -1e-9)
        return std::nullopt;
    return std::max(0.0, toneOf(needed));
}

} // namespace tone_contrast

} // namespace tarvo
