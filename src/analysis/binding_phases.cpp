#include "analysis/binding_phases.h"

#include <algorithm>
#include <cmath>

namespace analysis {

namespace {

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    if (v.size() % 2)
        return *mid;
    return 0.5 * (*mid + *std::max_element(v.begin(), mid));
}

struct Blocks {
    std::size_t size = 1;      // raw points per block
    std::vector<double> value; // median of each block
    std::size_t first(std::size_t b) const { return b * size; }
};

Blocks blockMedians(const std::vector<double>& y, std::size_t blockSize) {
    Blocks b;
    b.size = std::max<std::size_t>(1, blockSize);
    for (std::size_t i = 0; i + b.size <= y.size(); i += b.size)
        b.value.push_back(
            median(std::vector<double>(y.begin() + static_cast<std::ptrdiff_t>(i),
                                       y.begin() + static_cast<std::ptrdiff_t>(i + b.size))));
    return b;
}

// The first point of the second regime in [from, to): the index after which the points split
// best into two straight lines (a jump, as a bulk step makes), or the point where two lines
// meeting there bend (binding that starts or ends without a bulk step: the bend itself is the
// first point of the new regime). The jump is taken when it explains clearly more than the bend.
std::size_t splitPoint(const std::vector<double>& t, const std::vector<double>& y, std::size_t from,
                       std::size_t to) {
    const std::size_t n = to - from;
    if (n < 8)
        return from + n / 2;
    std::vector<double> st(n + 1), sy(n + 1), stt(n + 1), sty(n + 1), syy(n + 1);
    const double t0 = t[from];
    for (std::size_t i = 0; i < n; ++i) {
        const double x = t[from + i] - t0, v = y[from + i] - y[from];
        st[i + 1] = st[i] + x;
        sy[i + 1] = sy[i] + v;
        stt[i + 1] = stt[i] + x * x;
        sty[i + 1] = sty[i] + x * v;
        syy[i + 1] = syy[i] + v * v;
    }
    const auto sse = [&](std::size_t a, std::size_t b) { // points a .. b-1
        const double k = static_cast<double>(b - a);
        const double Sx = st[b] - st[a], Sy = sy[b] - sy[a];
        const double Sxx = stt[b] - stt[a] - Sx * Sx / k;
        const double Sxy = sty[b] - sty[a] - Sx * Sy / k;
        const double Syy = syy[b] - syy[a] - Sy * Sy / k;
        return Sxx > 0 ? Syy - Sxy * Sxy / Sxx : Syy;
    };
    // Hinge at point c, h = t[c]: y = a + b1 min(t - h, 0) + b2 max(t - h, 0), least squares in
    // a, b1, b2, from the running sums of either side.
    const auto hinge = [&](std::size_t c) {
        const double h = t[from + c] - t0;
        const double L0 = static_cast<double>(c + 1), R0 = static_cast<double>(n) - L0;
        const double Lx = st[c + 1], Rx = st[n] - Lx, Lxx = stt[c + 1], Rxx = stt[n] - Lxx;
        const double Ly = sy[c + 1], Ry = sy[n] - Ly, Lxy = sty[c + 1], Rxy = sty[n] - Lxy;
        const double A[3][3] = {{static_cast<double>(n), Lx - h * L0, Rx - h * R0},
                                {Lx - h * L0, Lxx - 2 * h * Lx + h * h * L0, 0},
                                {Rx - h * R0, 0, Rxx - 2 * h * Rx + h * h * R0}};
        const double g[3] = {sy[n], Lxy - h * Ly, Rxy - h * Ry};
        // Cramer's rule on the 3 x 3 normal equations.
        const auto det = [](const double m[3][3]) {
            return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                   m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        };
        const double d = det(A);
        if (!(std::abs(d) > 0))
            return HUGE_VAL;
        double fit = 0;
        for (int col = 0; col < 3; ++col) {
            double M[3][3];
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k)
                    M[r][k] = k == col ? g[r] : A[r][k];
            fit += det(M) / d * g[col];
        }
        return syy[n] - fit;
    };
    std::size_t jump = from + 2, bend = from + 2;
    double jumpSse = HUGE_VAL, bendSse = HUGE_VAL;
    for (std::size_t c = 2; c + 3 <= n; ++c) {
        const double s = sse(0, c + 1) + sse(c + 1, n);
        if (s < jumpSse) {
            jumpSse = s;
            jump = from + c;
        }
        const double h = hinge(c);
        if (h < bendSse) {
            bendSse = h;
            bend = from + c;
        }
    }
    const double variance = std::max(jumpSse, 0.0) / static_cast<double>(n - 4);
    return bendSse - jumpSse > 25 * variance ? jump + 1 : bend;
}

} // namespace

double differenceNoise(const std::vector<double>& y, std::size_t from, std::size_t to) {
    to = std::min(to, y.size());
    if (to < from + 3)
        return 0;
    std::vector<double> d;
    d.reserve(to - from);
    for (std::size_t i = from + 1; i < to; ++i)
        d.push_back(y[i] - y[i - 1]);
    const double center = median(d);
    for (double& v : d)
        v = std::abs(v - center);
    // MAD of a normal distribution is 0.6745 sigma; a difference has sqrt(2) sigma.
    return median(d) / 0.6745 / std::sqrt(2.0);
}

double baselineLevel(const std::vector<double>& t, const std::vector<double>& y, double start,
                     double seconds) {
    double sum = 0;
    int count = 0;
    for (std::size_t i = 0; i < t.size() && t[i] < start; ++i)
        if (t[i] >= start - seconds) {
            sum += y[i];
            ++count;
        }
    return count ? sum / count : 0;
}

bool showsResponse(const std::vector<double>& t, const std::vector<double>& y, double start,
                   double noise) {
    const std::size_t n = y.size();
    if (n < 5)
        return false;
    const std::size_t w = std::max<std::size_t>(5, n / 100);
    const double base = baselineLevel(t, y, start, HUGE_VAL);
    bool hasBase = false;
    for (std::size_t i = 0; i < n && t[i] < start; ++i)
        hasBase = true;
    const Blocks b = blockMedians(y, w);
    if (b.value.empty())
        return false;
    const double reference = hasBase ? base : b.value.front();
    double largest = 0;
    for (std::size_t k = 0; k < b.value.size(); ++k)
        if (t[std::min(n - 1, b.first(k) + w - 1)] > start)
            largest = std::max(largest, std::abs(b.value[k] - reference));
    // A block median scatters by about 1.25 sigma / sqrt(w); ten of those is a response.
    return largest > 10 * 1.25 * noise / std::sqrt(static_cast<double>(w)) && largest > 0;
}

std::optional<std::pair<double, double>> detectInjection(const std::vector<double>& t,
                                                         const std::vector<double>& y) {
    const std::size_t n = y.size();
    if (n < 20 || t.size() != n)
        return std::nullopt;
    const std::size_t w = std::max<std::size_t>(3, n / 300);
    const Blocks b = blockMedians(y, w);
    const std::size_t m = b.value.size();
    if (m < 8)
        return std::nullopt;
    const double noise = differenceNoise(y);
    const double blockNoise = 1.25 * noise / std::sqrt(static_cast<double>(w));

    // Baseline: the first blocks; top: the largest block, the end of the rise.
    const std::size_t baseBlocks = std::max<std::size_t>(2, m / 40);
    const double base = median(std::vector<double>(
        b.value.begin(), b.value.begin() + static_cast<std::ptrdiff_t>(baseBlocks)));
    const auto top = std::max_element(b.value.begin(), b.value.end());
    const double rise = *top - base;
    if (!(rise > 5 * blockNoise))
        return std::nullopt;
    const std::size_t topBlock = static_cast<std::size_t>(top - b.value.begin());

    // Start: the rise crosses 10 % and 30 % of its height; the line through both crossings,
    // extended back to the baseline, meets it near the start.
    std::size_t at10 = topBlock, at30 = topBlock;
    for (std::size_t k = baseBlocks; k <= topBlock; ++k)
        if (b.value[k] - base > 0.1 * rise) {
            at10 = k;
            break;
        }
    for (std::size_t k = at10; k <= topBlock; ++k)
        if (b.value[k] - base > 0.3 * rise) {
            at30 = k;
            break;
        }
    const auto blockTime = [&](std::size_t k) {
        return 0.5 * (t[b.first(k)] + t[std::min(n - 1, b.first(k) + w - 1)]);
    };
    double startGuess = blockTime(at10);
    if (at30 > at10) {
        const double slope = (b.value[at30] - b.value[at10]) / (blockTime(at30) - blockTime(at10));
        if (slope > 0)
            startGuess = blockTime(at10) - (b.value[at10] - base) / slope;
    }
    // Both placed on the raw points by a two-segment fit in a window around the guess.
    const auto indexAt = [&](double time) {
        return static_cast<std::size_t>(std::lower_bound(t.begin(), t.end(), time) - t.begin());
    };
    const std::size_t reach = std::max<std::size_t>(10, 3 * w);
    // The start lies between that guess (a rise that bends down meets the baseline early) and
    // the 10 % crossing (a bulk step crosses it at once).
    std::size_t s = std::min(indexAt(startGuess), n - 2);
    {
        const std::size_t crossing = std::min(n, b.first(at10) + w);
        const std::size_t from = s > reach ? s - reach : 0;
        const std::size_t to = std::min(n, std::max(s, crossing) + reach);
        if (to > from + 8)
            s = splitPoint(t, y, from, to);
    }
    // End, on the blocks: somewhere from the top of the curve to the end of the stretch that
    // stays near it (a plateau reached during the injection, or the slow start of a
    // dissociation). A curve that stays near its top to its last blocks was recorded inside its
    // injection.
    // The top's level is the median around the largest block, which noise alone lifts.
    const std::size_t around = std::min<std::size_t>(2, std::min(topBlock, m - 1 - topBlock));
    const double topLevel = median(
        std::vector<double>(b.value.begin() + static_cast<std::ptrdiff_t>(topBlock - around),
                            b.value.begin() + static_cast<std::ptrdiff_t>(topBlock + around) + 1));
    const double near = std::max(4 * blockNoise, 0.01 * rise);
    // The stretch ends with three blocks in a row below it; single blocks may dip by noise.
    std::size_t endBlock = topBlock;
    for (std::size_t k = topBlock + 1, below = 0; k < m && below < 3; ++k) {
        if (b.value[k] >= topLevel - near) {
            endBlock = k;
            below = 0;
        } else {
            ++below;
        }
    }
    // A dissociation also ends the recording below the top; a dip of noise comes back.
    const double last = median(std::vector<double>(b.value.end() - 3, b.value.end()));
    std::size_t e = n - 1;
    const bool ended = endBlock + 2 < m && last < topLevel - near;
    if (ended) {
        // The bend or drop lies between the top and the end of the stretch near it.
        const std::size_t first = b.first(topBlock);
        const std::size_t from = std::max(s + 1, first > reach ? first - reach : 0);
        const std::size_t to = std::min(n, b.first(endBlock) + w + reach);
        e = to > from + 8 ? splitPoint(t, y, from, to) : std::min(n - 1, first + w / 2);
    }
    if (e <= s)
        return std::nullopt;
    // The injection runs from its first point to the first point of the dissociation (one step
    // beyond the last point when the recording stops inside the injection).
    const double after = e < n - 1 || ended ? t[e] : t[n - 1] + (t[n - 1] - t[n - 2]);
    return std::make_pair(t[s], after);
}

} // namespace analysis
