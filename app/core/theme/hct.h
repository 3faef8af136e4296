#pragma once

#include <QRgb>

#include <optional>

namespace tarvo {

// A colour as people see it: hue and chroma of the CAM16 colour appearance model, under the one
// set of viewing conditions below (a display of average surround whose background is a mid grey,
// L* 50), and tone, the CIE L* of its luminance. Tone alone fixes luminance, so the contrast of two
// colours follows from their tones, while hue and chroma may change without touching it.
struct Hct {
    double hue = 0;    // degrees, 0 up to 360
    double chroma = 0; // CAM16 C
    double tone = 0;   // L*, 0 (black) to 100 (white)

    static Hct fromArgb(QRgb argb);
    // The sRGB colour of this hue and tone whose chroma comes as near the asked one as sRGB allows;
    // out of gamut the chroma gives way, never the hue or the tone. Alpha is opaque.
    QRgb toArgb() const;
};

// Contrast worked out on tones: the ratio of the accessibility guidelines ((L1 + 0.05) / (L2 + 0.05)
// of relative luminances), and the nearest tone that reaches a ratio against another.
namespace tone_contrast {
double luminanceOf(double tone); // 0..100
double toneOf(double luminance);
double ratio(double toneA, double toneB);
// The darkest tone at or above `tone` (the lightest at or below) whose ratio against `tone` is at
// least `ratio`; none when even white (black) falls short.
std::optional<double> lighterReaching(double tone, double ratio);
std::optional<double> darkerReaching(double tone, double ratio);
} // namespace tone_contrast

// All tones of one hue and chroma: the colours a scheme's role family is picked from.
struct TonalPalette {
    double hue = 0;
    double chroma = 0;

    static TonalPalette of(const Hct& key) { return {key.hue, key.chroma}; }
    QRgb tone(double t) const { return Hct{hue, chroma, t}.toArgb(); }
};

} // namespace tarvo
