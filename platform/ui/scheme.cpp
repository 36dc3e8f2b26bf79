#include "platform/ui/scheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

// CAM16 and HCT after the Material colour utilities (version 0.3.0), whose
// output the tests compare with: the same formulas and constants, so each role
// comes out to the same 8-bit colour.
namespace platform::ui {
namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr double pi = std::numbers::pi;

double signum(double x) { return x < 0 ? -1.0 : x == 0 ? 0.0 : 1.0; }
double lerp(double a, double b, double t) { return (1.0 - t) * a + t * b; }
// Rounds halves up, like JavaScript's Math.round.
double roundHalfUp(double x) { return std::floor(x + 0.5); }

Vec3 multiply(const Vec3 &row, const Mat3 &m)
{
    return {row[0] * m[0][0] + row[1] * m[0][1] + row[2] * m[0][2],
            row[0] * m[1][0] + row[1] * m[1][1] + row[2] * m[1][2],
            row[0] * m[2][0] + row[1] * m[2][1] + row[2] * m[2][2]};
}

double labF(double t)
{
    constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (kappa * t + 16) / 116;
}

double labInvF(double ft)
{
    constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

double yFromLstar(double lstar) { return 100.0 * labInvF((lstar + 16.0) / 116.0); }
double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

// 0..255 -> linear 0..100.
double linearized(double component)
{
    const double normalized = component / 255.0;
    return normalized <= 0.040449936 ? normalized / 12.92 * 100.0
                                     : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

// Linear 0..100 -> 0..255, unrounded.
double trueDelinearized(double component)
{
    const double normalized = component / 100.0;
    const double d = normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return d * 255.0;
}

int delinearized(double component) { return std::clamp(int(roundHalfUp(trueDelinearized(component))), 0, 255); }

QRgb fromLinrgb(const Vec3 &linrgb) { return qRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2])); }

QRgb fromLstar(double lstar)
{
    const int c = delinearized(yFromLstar(lstar));
    return qRgb(c, c, c);
}

// The default viewing conditions: D65, an adapting luminance of 200/π·Y(50)/100,
// a mid-grey background and an average surround.
struct Viewing
{
    double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
    Vec3 rgbD;

    Viewing()
    {
        const Vec3 white{95.047, 100.0, 108.883};
        const double adapting = (200.0 / pi) * yFromLstar(50.0) / 100.0;
        const double surround = 2.0;
        const double rW = white[0] * 0.401288 + white[1] * 0.650173 + white[2] * -0.051461;
        const double gW = white[0] * -0.250268 + white[1] * 1.204414 + white[2] * 0.045854;
        const double bW = white[0] * -0.002079 + white[1] * 0.048952 + white[2] * 0.953127;
        const double f = 0.8 + surround / 10.0;
        c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
        const double d = std::clamp(f * (1.0 - (1.0 / 3.6) * std::exp((-adapting - 42.0) / 92.0)), 0.0, 1.0);
        nc = f;
        rgbD = {d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};
        const double k = 1.0 / (5.0 * adapting + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        fl = k4 * adapting + 0.1 * k4F * k4F * std::cbrt(5.0 * adapting);
        n = yFromLstar(50.0) / white[1];
        z = 1.48 + std::sqrt(n);
        nbb = 0.725 / std::pow(n, 0.2);
        ncb = nbb;
        Vec3 factors{std::pow(fl * rgbD[0] * rW / 100.0, 0.42), std::pow(fl * rgbD[1] * gW / 100.0, 0.42),
                     std::pow(fl * rgbD[2] * bW / 100.0, 0.42)};
        Vec3 rgbA;
        for (int i = 0; i < 3; ++i)
            rgbA[size_t(i)] = 400.0 * factors[size_t(i)] / (factors[size_t(i)] + 27.13);
        aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
        fLRoot = std::pow(fl, 0.25);
    }
};

const Viewing &viewing()
{
    static const Viewing conditions;
    return conditions;
}

constexpr Mat3 scaledDiscountFromLinrgb{{
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
}};
constexpr Mat3 linrgbFromScaledDiscount{{
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
}};
constexpr Vec3 yFromLinrgb{0.2126, 0.7152, 0.0722};

double sanitizeRadians(double angle) { return std::fmod(angle + pi * 8, pi * 2); }

double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

double chromaticAdaptation(double component)
{
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted)
{
    const double adaptedAbs = std::abs(adapted);
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

double hueOfLinrgb(const Vec3 &linrgb)
{
    const Vec3 scaled = multiply(linrgb, scaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(scaled[0]);
    const double gA = chromaticAdaptation(scaled[1]);
    const double bA = chromaticAdaptation(scaled[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

bool inCyclicOrder(double a, double b, double c) { return sanitizeRadians(b - a) < sanitizeRadians(c - a); }

Vec3 setCoordinate(const Vec3 &source, double coordinate, const Vec3 &target, size_t axis)
{
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

bool bounded(double x) { return 0.0 <= x && x <= 100.0; }

// The n-th of the twelve edges of the RGB cube crossed by the plane of luminance y.
std::optional<Vec3> nthVertex(double y, int n)
{
    const auto [kR, kG, kB] = yFromLinrgb;
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double r = (y - coordA * kG - coordB * kB) / kR;
        return bounded(r) ? std::optional<Vec3>(Vec3{r, coordA, coordB}) : std::nullopt;
    }
    if (n < 8) {
        const double g = (y - coordB * kR - coordA * kB) / kG;
        return bounded(g) ? std::optional<Vec3>(Vec3{coordB, g, coordA}) : std::nullopt;
    }
    const double b = (y - coordA * kR - coordB * kG) / kB;
    return bounded(b) ? std::optional<Vec3>(Vec3{coordA, coordB, b}) : std::nullopt;
}

std::pair<Vec3, Vec3> bisectToSegment(double y, double targetHue)
{
    Vec3 left{-1.0, -1.0, -1.0};
    Vec3 right = left;
    double leftHue = 0.0, rightHue = 0.0;
    bool initialized = false, uncut = true;
    for (int n = 0; n < 12; ++n) {
        const std::optional<Vec3> mid = nthVertex(y, n);
        if (!mid)
            continue;
        const double midHue = hueOfLinrgb(*mid);
        if (!initialized) {
            left = right = *mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        if (uncut || inCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (inCyclicOrder(leftHue, targetHue, midHue)) {
                right = *mid;
                rightHue = midHue;
            } else {
                left = *mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

// Linear values half-way between two 8-bit sRGB values.
double criticalPlane(int i) { return linearized(i + 0.5); }

Vec3 bisectToLimit(double y, double targetHue)
{
    auto [left, right] = bisectToSegment(y, targetHue);
    double leftHue = hueOfLinrgb(left);
    for (size_t axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis])
            continue;
        int lPlane, rPlane;
        if (left[axis] < right[axis]) {
            lPlane = int(std::floor(trueDelinearized(left[axis]) - 0.5));
            rPlane = int(std::ceil(trueDelinearized(right[axis]) - 0.5));
        } else {
            lPlane = int(std::ceil(trueDelinearized(left[axis]) - 0.5));
            rPlane = int(std::floor(trueDelinearized(right[axis]) - 0.5));
        }
        for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = setCoordinate(left, criticalPlane(mPlane), right, axis);
            const double midHue = hueOfLinrgb(mid);
            if (inCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return {(left[0] + right[0]) / 2, (left[1] + right[1]) / 2, (left[2] + right[2]) / 2};
}

// The colour of exactly this hue, chroma and luminance, when sRGB has it.
std::optional<QRgb> findResultByJ(double hueRadians, double chroma, double y)
{
    const Viewing &vc = viewing();
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 linrgb = multiply(
            {inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA), inverseChromaticAdaptation(bA)},
            linrgbFromScaledDiscount);
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0)
            return std::nullopt;
        const double fnj = yFromLinrgb[0] * linrgb[0] + yFromLinrgb[1] * linrgb[1] + yFromLinrgb[2] * linrgb[2];
        if (fnj <= 0)
            return std::nullopt;
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01)
                return std::nullopt;
            return fromLinrgb(linrgb);
        }
        j = j - (fnj - y) * j / (2 * fnj);
    }
    return std::nullopt;
}

// Contrast ratios of tones (WCAG relative luminance).
double ratioOfYs(double y1, double y2)
{
    const double lighter = std::max(y1, y2);
    const double darker = lighter == y2 ? y1 : y2;
    return (lighter + 5.0) / (darker + 5.0);
}

double ratioOfTones(double a, double b)
{
    return ratioOfYs(yFromLstar(std::clamp(a, 0.0, 100.0)), yFromLstar(std::clamp(b, 0.0, 100.0)));
}

double lighterTone(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double darkY = yFromLstar(tone);
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > 0.04)
        return -1;
    const double value = lstarFromY(lightY) + 0.4;
    return value < 0 || value > 100 ? -1 : value;
}

double darkerTone(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double lightY = yFromLstar(tone);
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > 0.04)
        return -1;
    const double value = lstarFromY(darkY) - 0.4;
    return value < 0 || value > 100 ? -1 : value;
}

bool prefersLightForeground(double tone) { return roundHalfUp(tone) < 60.0; }

// The tone that keeps the ratio against the background, on its preferred side.
double foregroundTone(double bgTone, double ratio)
{
    const double lighterSafe = lighterTone(bgTone, ratio);
    const double darkerSafe = darkerTone(bgTone, ratio);
    const double lighter = lighterSafe < 0 ? 100.0 : lighterSafe;
    const double darker = darkerSafe < 0 ? 0.0 : darkerSafe;
    const double lighterRatio = ratioOfTones(lighter, bgTone);
    const double darkerRatio = ratioOfTones(darker, bgTone);
    if (prefersLightForeground(bgTone)) {
        const bool negligible = std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighter : darker;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darker : lighter;
}

enum class Palette { primary, secondary, tertiary, neutral, neutralVariant, error };

enum class Role {
    primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary,
    secondary, onSecondary, secondaryContainer, onSecondaryContainer,
    tertiary, onTertiary, tertiaryContainer, onTertiaryContainer,
    error, onError, errorContainer, onErrorContainer,
    background, onBackground,
    surface, surfaceDim, surfaceBright, surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
    surfaceContainerHigh, surfaceContainerHighest, onSurface,
    surfaceVariant, onSurfaceVariant, inverseSurface, inverseOnSurface,
    outline, outlineVariant, shadow, scrim, surfaceTint,
    highestSurface, // surfaceBright in the dark, surfaceDim in the light
};

// One role at standard contrast: its palette, its tone in the light and the
// dark, the role it must stand out from and by what ratio, and (for an accent
// role) its container, which is the nearer of the two to the background.
struct RoleRecipe
{
    Palette palette;
    double light, dark;
    bool isBackground = false;
    std::optional<Role> background = std::nullopt;
    double ratio = 1.0;
    std::optional<std::pair<Role, Role>> containerPair = std::nullopt; // (nearer, farther), delta 10
};

RoleRecipe recipeOf(Role role)
{
    using enum Role;
    constexpr auto P = Palette::primary, S = Palette::secondary, T = Palette::tertiary, N = Palette::neutral,
                   NV = Palette::neutralVariant, E = Palette::error;
    switch (role) {
    case primary: return {P, 40, 80, true, highestSurface, 4.5, std::pair{primaryContainer, primary}};
    case onPrimary: return {P, 100, 20, false, primary, 7};
    case primaryContainer: return {P, 90, 30, true, highestSurface, 1, std::pair{primaryContainer, primary}};
    case onPrimaryContainer: return {P, 30, 90, false, primaryContainer, 4.5};
    case inversePrimary: return {P, 80, 40, false, inverseSurface, 4.5};
    case secondary: return {S, 40, 80, true, highestSurface, 4.5, std::pair{secondaryContainer, secondary}};
    case onSecondary: return {S, 100, 20, false, secondary, 7};
    case secondaryContainer: return {S, 90, 30, true, highestSurface, 1, std::pair{secondaryContainer, secondary}};
    case onSecondaryContainer: return {S, 30, 90, false, secondaryContainer, 4.5};
    case tertiary: return {T, 40, 80, true, highestSurface, 4.5, std::pair{tertiaryContainer, tertiary}};
    case onTertiary: return {T, 100, 20, false, tertiary, 7};
    case tertiaryContainer: return {T, 90, 30, true, highestSurface, 1, std::pair{tertiaryContainer, tertiary}};
    case onTertiaryContainer: return {T, 30, 90, false, tertiaryContainer, 4.5};
    case error: return {E, 40, 80, true, highestSurface, 4.5, std::pair{errorContainer, error}};
    case onError: return {E, 100, 20, false, error, 7};
    case errorContainer: return {E, 90, 30, true, highestSurface, 1, std::pair{errorContainer, error}};
    case onErrorContainer: return {E, 30, 90, false, errorContainer, 4.5};
    case background: return {N, 98, 6, true};
    case onBackground: return {N, 10, 90, false, background, 3};
    case surface: return {N, 98, 6, true};
    case surfaceDim: return {N, 87, 6, true};
    case surfaceBright: return {N, 98, 24, true};
    case surfaceContainerLowest: return {N, 100, 4, true};
    case surfaceContainerLow: return {N, 96, 10, true};
    case surfaceContainer: return {N, 94, 12, true};
    case surfaceContainerHigh: return {N, 92, 17, true};
    case surfaceContainerHighest: return {N, 90, 22, true};
    case onSurface: return {N, 10, 90, false, highestSurface, 7};
    case surfaceVariant: return {NV, 90, 30, true};
    case onSurfaceVariant: return {NV, 30, 80, false, highestSurface, 4.5};
    case inverseSurface: return {N, 20, 90};
    case inverseOnSurface: return {N, 95, 20, false, inverseSurface, 7};
    case outline: return {NV, 50, 60, false, highestSurface, 3};
    case outlineVariant: return {NV, 80, 30, false, highestSurface, 1};
    case shadow:
    case scrim: return {N, 0, 0};
    case surfaceTint: return {P, 40, 80, true};
    case highestSurface: break;
    }
    return {N, 0, 0};
}

class TonalSpot
{
public:
    TonalSpot(QRgb seed, bool dark)
        : m_dark(dark)
    {
        const double hue = hctHue(seed);
        m_palettes = {{{hue, 36.0}, {hue, 16.0}, {sanitizeDegrees(hue + 60.0), 24.0}, {hue, 6.0}, {hue, 8.0},
                       {25.0, 84.0}}};
    }

    QColor color(Role role) const
    {
        const auto [hue, chroma] = m_palettes[size_t(recipeOf(role).palette)];
        return QColor(hctColor(hue, chroma, tone(role)));
    }

private:
    double tone(Role role) const
    {
        if (role == Role::highestSurface)
            return tone(m_dark ? Role::surfaceBright : Role::surfaceDim);
        const RoleRecipe s = recipeOf(role);
        const double initial = m_dark ? s.dark : s.light;
        if (!s.background)
            return initial;
        const double bgTone = tone(*s.background);
        if (s.containerPair)
            return pairTone(role, *s.containerPair, bgTone);
        double answer = ratioOfTones(bgTone, initial) >= s.ratio ? initial : foregroundTone(bgTone, s.ratio);
        if (s.isBackground && 50 <= answer && answer < 60)
            answer = ratioOfTones(49, bgTone) >= s.ratio ? 49 : 60;
        return answer;
    }

    // The tones of a container and its accent, at least 10 apart.
    double pairTone(Role role, std::pair<Role, Role> pair, double bgTone) const
    {
        constexpr double delta = 10;
        const auto [nearer, farther] = pair;
        const double expansion = m_dark ? 1 : -1;
        const auto initialTone = [&](Role r) {
            const RoleRecipe s = recipeOf(r);
            const double t = m_dark ? s.dark : s.light;
            return ratioOfTones(bgTone, t) >= s.ratio ? t : foregroundTone(bgTone, s.ratio);
        };
        double nTone = initialTone(nearer);
        double fTone = initialTone(farther);
        if ((fTone - nTone) * expansion < delta) {
            fTone = std::clamp(nTone + delta * expansion, 0.0, 100.0);
            if ((fTone - nTone) * expansion < delta)
                nTone = std::clamp(fTone - delta * expansion, 0.0, 100.0);
        }
        if (50 <= nTone && nTone < 60) {
            nTone = expansion > 0 ? 60 : 49;
            fTone = expansion > 0 ? std::max(fTone, nTone + delta) : std::min(fTone, nTone - delta);
        } else if (50 <= fTone && fTone < 60) {
            fTone = expansion > 0 ? 60 : 49;
        }
        return role == nearer ? nTone : fTone;
    }

    bool m_dark;
    std::array<std::pair<double, double>, 6> m_palettes; // hue, chroma by Palette
};

} // namespace

QRgb hctColor(double hue, double chroma, double tone)
{
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return fromLstar(tone);
    const double hueRadians = sanitizeDegrees(hue) / 180 * pi;
    const double y = yFromLstar(tone);
    if (const std::optional<QRgb> exact = findResultByJ(hueRadians, chroma, y))
        return *exact;
    return fromLinrgb(bisectToLimit(y, hueRadians));
}

double hctHue(QRgb color)
{
    const Viewing &vc = viewing();
    const double r = linearized(qRed(color)), g = linearized(qGreen(color)), b = linearized(qBlue(color));
    const double x = 0.41233895 * r + 0.35762064 * g + 0.18051042 * b;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = 0.01932141 * r + 0.11916382 * g + 0.95034478 * b;
    const Vec3 cone{0.401288 * x + 0.650173 * y - 0.051461 * z, -0.250268 * x + 1.204414 * y + 0.045854 * z,
                    -0.002079 * x + 0.048952 * y + 0.953127 * z};
    Vec3 adapted;
    for (size_t i = 0; i < 3; ++i) {
        const double d = vc.rgbD[i] * cone[i];
        const double af = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
        adapted[i] = signum(d) * 400.0 * af / (af + 27.13);
    }
    const double a = (11.0 * adapted[0] + -12.0 * adapted[1] + adapted[2]) / 11.0;
    const double bb = (adapted[0] + adapted[1] - 2.0 * adapted[2]) / 9.0;
    const double degrees = std::atan2(bb, a) * 180.0 / pi;
    return degrees < 0 ? degrees + 360.0 : degrees >= 360 ? degrees - 360.0 : degrees;
}

Scheme Scheme::tonalSpot(QRgb seed, bool dark)
{
    const TonalSpot scheme(seed, dark);
    Scheme result;
    int index = 0;
    for (const auto &[name, member] : roles())
        result.*member = scheme.color(Role(index++));
    return result;
}

const QList<std::pair<const char *, QColor Scheme::*>> &Scheme::roles()
{
    // In the order of Role.
    static const QList<std::pair<const char *, QColor Scheme::*>> list{
        {"primary", &Scheme::primary},
        {"onPrimary", &Scheme::onPrimary},
        {"primaryContainer", &Scheme::primaryContainer},
        {"onPrimaryContainer", &Scheme::onPrimaryContainer},
        {"inversePrimary", &Scheme::inversePrimary},
        {"secondary", &Scheme::secondary},
        {"onSecondary", &Scheme::onSecondary},
        {"secondaryContainer", &Scheme::secondaryContainer},
        {"onSecondaryContainer", &Scheme::onSecondaryContainer},
        {"tertiary", &Scheme::tertiary},
        {"onTertiary", &Scheme::onTertiary},
        {"tertiaryContainer", &Scheme::tertiaryContainer},
        {"onTertiaryContainer", &Scheme::onTertiaryContainer},
        {"error", &Scheme::error},
        {"onError", &Scheme::onError},
        {"errorContainer", &Scheme::errorContainer},
        {"onErrorContainer", &Scheme::onErrorContainer},
        {"background", &Scheme::background},
        {"onBackground", &Scheme::onBackground},
        {"surface", &Scheme::surface},
        {"surfaceDim", &Scheme::surfaceDim},
        {"surfaceBright", &Scheme::surfaceBright},
        {"surfaceContainerLowest", &Scheme::surfaceContainerLowest},
        {"surfaceContainerLow", &Scheme::surfaceContainerLow},
        {"surfaceContainer", &Scheme::surfaceContainer},
        {"surfaceContainerHigh", &Scheme::surfaceContainerHigh},
        {"surfaceContainerHighest", &Scheme::surfaceContainerHighest},
        {"onSurface", &Scheme::onSurface},
        {"surfaceVariant", &Scheme::surfaceVariant},
        {"onSurfaceVariant", &Scheme::onSurfaceVariant},
        {"inverseSurface", &Scheme::inverseSurface},
        {"inverseOnSurface", &Scheme::inverseOnSurface},
        {"outline", &Scheme::outline},
        {"outlineVariant", &Scheme::outlineVariant},
        {"shadow", &Scheme::shadow},
        {"scrim", &Scheme::scrim},
        {"surfaceTint", &Scheme::surfaceTint},
    };
    return list;
}

} // namespace platform::ui
