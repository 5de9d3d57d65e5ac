/*
 * Fits a 1:1 binding model to several sensorgram cycles at once, with ka and kd shared by all
 * curves, Rmax shared or per curve, and a baseline offset and optional bulk step per curve.
 * globalFit checks the input, settles each curve's injection, noise and zero, and lays all
 * parameters out in one vector. It seeds the nonlinear fit from a grid over ln(ka·Cmax) and ln kd,
 * where the linear parameters are solved in closed form. Starts are fitted on thinned curves and
 * the best on every point; injection edges found from the data are re-placed by the model.
 * Constants, errors, a steady-state KD and warnings follow.
 */
#include "analysis/global_fit.h"

#include "analysis/binding_phases.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace analysis {

namespace {

// --- The model of one curve at given ka (scaled), kd, Rmax ---------------------------------

// u = ka * Cmax and c = C / Cmax keep the numbers near one whatever the concentration unit.
struct CycleModel {
    // The inputs: u is ka times the highest concentration, c is this curve's concentration over
    // that highest one, and ts and te are the injection start and end in seconds.
    double u, kd, rmax, c, ts, te;
    // Cached per model: kobs = u·c + kd, the plateau req = u·c·Rmax/kobs, the level rte reached at
    // te, and their derivatives by u and kd. For example, u = 1, kd = 1, c = 1 and Rmax = 2 give
    // kobs = 2 and req = 1.
    double kobs, req, dReqDu, dReqDkd, ea, rte, dRteDu, dRteDkd;

    CycleModel(double u_, double kd_, double rmax_, double c_, double ts_, double te_)
        : u(u_), kd(kd_), rmax(rmax_), c(c_), ts(ts_), te(te_) {
        kobs = u * c + kd;
        req = u * c * rmax / kobs;
        dReqDu = c * rmax * kd / (kobs * kobs);
        dReqDkd = -u * c * rmax / (kobs * kobs);
        const double ta = te - ts;
        ea = std::exp(-kobs * ta);
        rte = req * (1 - ea);
        // rte's derivative by u has an extra rate term because exp(−kobs·ta) falls with kobs, and
        // kobs grows by c per unit of u. By kd the factor is ta alone, since dkobs/dkd = 1.
        dRteDu = dReqDu * (1 - ea) + req * ta * c * ea;
        dRteDkd = dReqDkd * (1 - ea) + req * ta * ea;
    }
    // The injection window is half-open: a point exactly at te already belongs to the
    // dissociation.
    bool injected(double t) const { return t >= ts && t < te; }
    // R and its derivatives by u, kd and Rmax.
    double at(double t, double& du, double& dkd, double& drmax) const {
        // Up to the start the bound response is zero. At ts exactly the association formula would
        // also give zero, so the two branches agree.
        if (t <= ts) {
            du = dkd = drmax = 0;
            return 0;
        }
        // Association: R = req·(1 − e^(−kobs·τ)), which rises toward the plateau req.
        if (t < te) {
            const double tau = t - ts;
            const double e = std::exp(-kobs * tau);
            du = dReqDu * (1 - e) + req * tau * c * e;
            dkd = dReqDkd * (1 - e) + req * tau * e;
            // With Rmax = 0, req is zero, so the derivative by Rmax is written without dividing by
            // Rmax.
            drmax = rmax > 0 ? req * (1 - e) / rmax : u * c / kobs * (1 - e);
            return req * (1 - e);
        }
        // Dissociation: the level rte reached at te decays as e^(−kd·s). The −rte·s·d term in the
        // kd derivative comes from that decay rate. At s = 0 this gives rte, so R is continuous at
        // te.
        const double s = t - te;
        const double d = std::exp(-kd * s);
        du = dRteDu * d;
        dkd = dRteDkd * d - rte * s * d;
        drmax = rmax > 0 ? rte * d / rmax : 0;
        return rte * d;
    }
    // Value only; the derivatives are computed and thrown away.
    double at(double t) const {
        double a, b, c_;
        return at(t, a, b, c_);
    }
};

// A curve as the fit sees it.
struct Prepared {
    int source = 0; // index into the input
    std::vector<double> t, y;
    double c = 0; // C / Cmax
    double ts = 0, te = 0;
    // Whether this curve gets its own bulk-step parameter.
    bool bulk = false;
    // Positions of this curve's parameters in the fit vector; bulkIndex is −1 when no bulk is
    // fitted. With a shared Rmax, every curve has rmaxIndex 2.
    int rmaxIndex = 0, offsetIndex = 0, bulkIndex = -1;
};

struct Layout {
    // Length of the parameter vector.
    int m = 0;
    std::vector<Prepared> curves;
};

// --- Start values from a grid over log ka and log kd ----------------------------------------

// Per curve the part of the data that the offset and the bulk step cannot explain: for the grid
// the model is linear in Rmax, offset and bulk, so only ka and kd are searched.
struct Projection {
    std::vector<double> t, y;   // a thinned copy of the curve
    std::vector<char> injected; // bulk column
    bool bulk = false;
    double yy = 0;                     // |y~|^2 after removing offset (and bulk)
    double B[2][2] = {{0, 0}, {0, 0}}; // (B^T B)^-1
    double By[2] = {0, 0};
};

Projection project(const Prepared& p, std::size_t maxPoints) {
    Projection q;
    // Keeps every stride-th point, with stride = size / maxPoints and at least one. For example,
    // 1000 points at 400 give stride 2 and 500 points, while curves under 800 points are kept
    // whole.
    const std::size_t stride = std::max<std::size_t>(1, p.t.size() / maxPoints);
    for (std::size_t i = 0; i < p.t.size(); i += stride) {
        q.t.push_back(p.t[i]);
        q.y.push_back(p.y[i]);
        q.injected.push_back(p.t[i] >= p.ts && p.t[i] < p.te);
    }
    q.bulk = p.bulk;
    double n = 0, ni = 0, sy = 0, siy = 0, syy = 0;
    for (std::size_t i = 0; i < q.t.size(); ++i) {
        n += 1;
        ni += q.injected[i];
        sy += q.y[i];
        siy += q.injected[i] * q.y[i];
        syy += q.y[i] * q.y[i];
    }
    // With the columns (1, injected), BᵀB = [[n, ni], [ni, ni]], whose determinant ni·(n − ni) is
    // non-zero only when some but not all points lie in the injection. Otherwise only the offset
    // is removed and the bulk flag is cleared. Example: n = 4 and ni = 2 give det = 4 and inverse
    // [[0.5, −0.5], [−0.5, 1]].
    if (q.bulk && ni > 0 && ni < n) {
        const double det = n * ni - ni * ni;
        q.B[0][0] = ni / det;
        q.B[0][1] = q.B[1][0] = -ni / det;
        q.B[1][1] = n / det;
    } else {
        q.bulk = false;
        // B01, B10 and B11 stay zero, so every later quadratic form reduces to the offset term,
        // for instance sy²/n.
        q.B[0][0] = 1 / n;
    }
    q.By[0] = sy;
    q.By[1] = siy;
    // yy is |y|² less its projection on the offset (and bulk) columns: the residual sum of squares
    // with those fitted and no binding at all.
    q.yy = syy - (q.By[0] * (q.B[0][0] * q.By[0] + q.B[0][1] * q.By[1]) +
                  q.By[1] * (q.B[1][0] * q.By[0] + q.B[1][1] * q.By[1]));
    return q;
}

struct GridPoint {
    // chi2 starts infinite, so a grid point that was never evaluated can never win.
    double lnu = 0, lnkd = 0, chi2 = HUGE_VAL;
};

// For one curve at given ka and kd: |y~|^2 and the projections g~.y~ and g~.g~ of the binding
// column g (R at Rmax = 1) once offset and bulk are taken out.
struct Projected {
    double yy = 0, gy = 0, gg = 0;
};
Projected projected(const Projection& q, const Prepared& p, double u, double kd) {
    // Rmax = 1 makes the model's response the binding column g, which the linear Rmax then only
    // scales.
    const CycleModel model(u, kd, 1.0, p.c, p.ts, p.te);
    double gy = 0, gg = 0, g1 = 0, gi = 0;
    for (std::size_t i = 0; i < q.t.size(); ++i) {
        const double g = model.at(q.t[i]);
        gy += g * q.y[i];
        gg += g * g;
        g1 += g;
        gi += q.injected[i] * g;
    }
    // When the projection has no bulk, the bulk components are zeroed so the 2×2 form matches its
    // one-column inverse.
    const double Bg[2] = {g1, q.bulk ? gi : 0};
    const double By[2] = {q.By[0], q.bulk ? q.By[1] : 0};
    const auto quad = [&](const double* a, const double* b) {
        return a[0] * (q.B[0][0] * b[0] + q.B[0][1] * b[1]) +
               a[1] * (q.B[1][0] * b[0] + q.B[1][1] * b[1]);
    };
    // gy and gg are g·y and g·g less the parts that offset and bulk explain. The best Rmax is
    // therefore gy/gg, and fitting it lowers yy by gy²/gg.
    return {q.yy, gy - quad(Bg, By), gg - quad(Bg, Bg)};
}

// Chi-square of all curves at given u and kd, with every Rmax, offset and bulk at its optimum, so
// the grid only has to search ka and kd.
double gridChiSquare(const std::vector<Projection>& projections, const Layout& layout, double u,
                     double kd, bool shared) {
    double chi2 = 0, sharedGy = 0, sharedGg = 0;
    for (std::size_t k = 0; k < projections.size(); ++k) {
        const Projected r = projected(projections[k], layout.curves[k], u, kd);
        chi2 += r.yy;
        if (shared) {
            sharedGy += r.gy;
            sharedGg += r.gg;
        } else if (r.gg > 0 && r.gy > 0) {
            // A separate Rmax per curve lowers each curve's yy by gy²/gg; for example, yy = 10, gy
            // = 3, gg = 1 leave 1 at Rmax = 3. A non-positive gy would need a negative Rmax, so
            // that curve keeps yy, which is its value at Rmax = 0.
            chi2 -= r.gy * r.gy / r.gg;
        }
    }
    // One shared Rmax is fitted across all curves, so the sums are projected once: Σyy −
    // (Σgy)²/Σgg.
    if (shared && sharedGg > 0 && sharedGy > 0)
        chi2 -= sharedGy * sharedGy / sharedGg;
    return chi2;
}

// Chi-square of one curve at given ka and kd with its own Rmax, offset and bulk: the same
// projection as the grid's, in one pass over every point.
double curveChiSquare(const Prepared& p, double u, double kd) {
    // Unlike the grid, every point is used, so the result is comparable between nearby injection
    // edges on the full data.
    const CycleModel model(u, kd, 1.0, p.c, p.ts, p.te);
    double n = 0, ni = 0, sy = 0, siy = 0, syy = 0, gy = 0, gg = 0, g1 = 0, gi = 0;
    for (std::size_t i = 0; i < p.t.size(); ++i) {
        const double in = model.injected(p.t[i]) ? 1.0 : 0.0, y = p.y[i];
        const double g = model.at(p.t[i]);
        n += 1, ni += in, sy += y, siy += in * y, syy += y * y;
        gy += g * y, gg += g * g, g1 += g, gi += in * g;
    }
    double yy, tgy, tgg;
    if (p.bulk && ni > 0 && ni < n) {
        // Offset and bulk taken out: project on the complement of (1, injected).
        const double det = n * ni - ni * ni;
        const auto quad = [&](double a0, double a1, double b0, double b1) {
            // quad(a, b) is aᵀ(BᵀB)⁻¹b, with the inverse [[ni, −ni], [−ni, n]]/det written out.
            return (a0 * (ni * b0 - ni * b1) + a1 * (-ni * b0 + n * b1)) / det;
        };
        yy = syy - quad(sy, siy, sy, siy);
        tgy = gy - quad(g1, gi, sy, siy);
        tgg = gg - quad(g1, gi, g1, gi);
    } else {
        yy = syy - sy * sy / n;
        tgy = gy - g1 * sy / n;
        tgg = gg - g1 * g1 / n;
    }
    // A non-positive tgy or tgg means the best non-negative Rmax is zero, which leaves only the
    // offset-and-bulk residual.
    return tgg > 0 && tgy > 0 ? yy - tgy * tgy / tgg : yy;
}

// Injection times found from the data, placed once more by the model: each edge moves to the
// sample time within a few steps where the curve fits best. True when one moved.
bool refineInjection(Prepared& p, double u, double kd) {
    // Each edge may move up to ten samples either way.
    constexpr int Reach = 10;
    const int n = static_cast<int>(p.t.size());
    bool moved = false;
    // The start is placed first, so the search for the end already sees the new start.
    for (double Prepared::*edge : {&Prepared::ts, &Prepared::te}) {
        // at is the first sample at or after the edge; the times must rise for lower_bound to find
        // it.
        const int at =
            static_cast<int>(std::lower_bound(p.t.begin(), p.t.end(), p.*edge) - p.t.begin());
        if (at >= n) // past the recording: it stopped inside the injection
            continue;
        // The current placement is the bar to beat, and only a strictly lower chi-square moves the
        // edge, so ties keep it where it is.
        double best = curveChiSquare(p, u, kd);
        const double original = p.*edge;
        double bestTime = original;
        for (int i = std::max(0, at - Reach); i <= std::min(n - 1, at + Reach); ++i) {
            p.*edge = p.t[i];
            int inside = 0;
            for (double t : p.t)
                inside += t >= p.ts && t < p.te;
            // Placements that leave fewer than three points in the injection are skipped. This
            // also rules out a start at or past the end.
            if (inside < 3)
                continue;
            const double chi2 = curveChiSquare(p, u, kd);
            if (chi2 < best) {
                best = chi2;
                bestTime = p.t[i];
            }
        }
        // The edge ends on the best sample time or stays where it was.
        p.*edge = bestTime;
        moved = moved || bestTime != original;
    }
    return moved;
}

// Rmax, offset and bulk of each curve at given ka and kd (least squares, Rmax kept positive).
void linearStart(const Layout& layout, double u, double kd, bool shared, double rmaxFloor,
                 std::vector<double>& p) {
    // Every Rmax starts at the floor and stays there when a curve's projections give no positive
    // value.
    std::vector<double> rmax(layout.curves.size(), rmaxFloor);
    double sharedGy = 0, sharedGg = 0;
    std::vector<Projection> q;
    // These are the same thinned projections the grid used, so the start reproduces the grid
    // point's fit.
    for (const Prepared& c : layout.curves)
        q.push_back(project(c, 400));
    for (std::size_t k = 0; k < q.size(); ++k) {
        const Prepared& c = layout.curves[k];
        const CycleModel model(u, kd, 1.0, c.c, c.ts, c.te);
        double gy = 0, gg = 0, g1 = 0, gi = 0;
        for (std::size_t i = 0; i < q[k].t.size(); ++i) {
            const double g = model.at(q[k].t[i]);
            gy += g * q[k].y[i], gg += g * g, g1 += g, gi += q[k].injected[i] * g;
        }
        const double Bg[2] = {g1, q[k].bulk ? gi : 0};
        const double By[2] = {q[k].By[0], q[k].bulk ? q[k].By[1] : 0};
        const auto& B = q[k].B;
        const double tgy = gy - (Bg[0] * (B[0][0] * By[0] + B[0][1] * By[1]) +
                                 Bg[1] * (B[1][0] * By[0] + B[1][1] * By[1]));
        const double tgg = gg - (Bg[0] * (B[0][0] * Bg[0] + B[0][1] * Bg[1]) +
                                 Bg[1] * (B[1][0] * Bg[0] + B[1][1] * Bg[1]));
        sharedGy += tgy, sharedGg += tgg;
        if (tgg > 0 && tgy > 0)
            rmax[k] = std::max(rmaxFloor, tgy / tgg);
    }
    // With a shared Rmax, one value from the summed projections replaces the per-curve values, as
    // in gridChiSquare.
    if (shared && sharedGg > 0 && sharedGy > 0)
        std::fill(rmax.begin(), rmax.end(), std::max(rmaxFloor, sharedGy / sharedGg));
    // With Rmax fixed, offset and bulk are the least-squares fit to what remains: (offset, bulk) =
    // (BᵀB)⁻¹·(Σr, Σ injected·r). Without a bulk, the offset is simply the mean residual.
    for (std::size_t k = 0; k < q.size(); ++k) {
        const Prepared& c = layout.curves[k];
        const CycleModel model(u, kd, rmax[k], c.c, c.ts, c.te);
        double r1 = 0, ri = 0;
        for (std::size_t i = 0; i < q[k].t.size(); ++i) {
            const double r = q[k].y[i] - model.at(q[k].t[i]);
            r1 += r, ri += q[k].injected[i] * r;
        }
        const auto& B = q[k].B;
        const double offset = B[0][0] * r1 + B[0][1] * (q[k].bulk ? ri : 0);
        const double bulk = B[1][0] * r1 + B[1][1] * ri;
        // Rmax is stored as its logarithm, which is the variable the fit works on.
        p[c.rmaxIndex] = std::log(rmax[k]);
        p[c.offsetIndex] = offset;
        // If the thinned projection dropped this curve's bulk, its bulk parameter starts at zero.
        if (c.bulkIndex >= 0)
            p[c.bulkIndex] = q[k].bulk ? bulk : 0;
    }
}

// --- The fit -------------------------------------------------------------------------------

bool normalEquations(const Layout& layout, const std::vector<double>& p, NormalEquations& e) {
    // Builds JᵀJ into A (m × m, row-major) and Jᵀr into g, with r = model − data, and sums
    // chi-square over every point of every curve in the layout.
    const int m = layout.m;
    e.chiSquare = 0;
    e.A.assign(static_cast<std::size_t>(m) * m, 0.0);
    e.g.assign(m, 0.0);
    // p[0] and p[1] are logarithms. A value that overflows or is not positive is reported as a
    // failed evaluation instead of being modelled.
    const double u = std::exp(p[0]), kd = std::exp(p[1]);
    if (!std::isfinite(u) || !std::isfinite(kd) || !(u > 0) || !(kd > 0))
        return false;
    for (const Prepared& c : layout.curves) {
        const double rmax = std::exp(p[c.rmaxIndex]);
        const CycleModel model(u, kd, rmax, c.c, c.ts, c.te);
        const double offset = p[c.offsetIndex];
        const double bulk = c.bulkIndex >= 0 ? p[c.bulkIndex] : 0;
        // Each row has at most five non-zero derivatives: u, kd, Rmax, offset, bulk.
        int index[5] = {0, 1, c.rmaxIndex, c.offsetIndex, c.bulkIndex};
        const int used = c.bulkIndex >= 0 ? 5 : 4;
        double local[5][5] = {}, localG[5] = {};
        for (std::size_t i = 0; i < c.t.size(); ++i) {
            double du, dkd, drmax;
            const double R = model.at(c.t[i], du, dkd, drmax);
            const bool in = model.injected(c.t[i]);
            const double r = offset + R + (in ? bulk : 0) - c.y[i];
            // The fitted variables are logarithms, so each derivative is multiplied by its value,
            // for example dR/d ln u = u·dR/du. The offset has derivative 1 everywhere; the bulk
            // has derivative 1 only inside the injection.
            const double j[5] = {du * u, dkd * kd, drmax * rmax, 1.0, in ? 1.0 : 0.0};
            e.chiSquare += r * r;
            // Only the lower triangle of the local block is summed; it is mirrored when scattered
            // into A.
            for (int a = 0; a < used; ++a) {
                localG[a] += j[a] * r;
                for (int b = 0; b <= a; ++b)
                    local[a][b] += j[a] * j[b];
            }
        }
        // The local block is added at the curve's parameter positions. A curve's five indices
        // differ, so only a == b lands on the diagonal, and each off-diagonal entry goes into both
        // halves. A shared Rmax slot collects the contributions of every curve.
        for (int a = 0; a < used; ++a) {
            e.g[index[a]] += localG[a];
            for (int b = 0; b <= a; ++b) {
                e.A[index[a] * m + index[b]] += local[a][b];
                if (index[a] != index[b])
                    e.A[index[b] * m + index[a]] += local[a][b];
            }
        }
    }
    // A non-finite chi-square, for example after an overflow in exp, counts as a failed
    // evaluation.
    return std::isfinite(e.chiSquare);
}

// The curves gathered so far are kept, so the report can still list them.
GlobalFitResult failure(GlobalFitResult r, const QString& reason) {
    r.status = FitStatus::Failed;
    r.reasons = QStringList{reason};
    return r;
}

// Upper median of the sample steps, found with nth_element. For example, times 0, 1, 2, 4 give
// steps 1, 1, 2 and a median of 1; fewer than two times give 1.
double medianStep(const std::vector<double>& t) {
    std::vector<double> d;
    for (std::size_t i = 1; i < t.size(); ++i)
        d.push_back(t[i] - t[i - 1]);
    if (d.empty())
        return 1;
    std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2), d.end());
    return d[d.size() / 2];
}

QString number(double v) {
    return QString::number(v, 'g', 4);
}

// Residuals that wander: the mean residual over blocks of 2 % of a curve, less what noise alone
// gives such a mean. Returns that systematic RMS.
double systematicResidual(const std::vector<double>& residual, double noise) {
    const std::size_t n = residual.size();
    // Each block holds 2% of the points, but at least five; 1000 points give blocks of 20. A
    // trailing partial block is ignored, so fewer than five points give 0.
    const std::size_t w = std::max<std::size_t>(5, n / 50);
    double sum = 0;
    int blocks = 0;
    for (std::size_t i = 0; i + w <= n; i += w) {
        double mean = 0;
        for (std::size_t k = i; k < i + w; ++k)
            mean += residual[k];
        mean /= static_cast<double>(w);
        sum += mean * mean;
        ++blocks;
    }
    if (!blocks)
        return 0;
    // A mean of w independent noise values has variance noise²/w; that is taken from the mean
    // square of the block means and clamped at zero. With w = 20, noise 1 and a mean square of
    // 0.06, the result is √(0.06 − 0.05) = 0.1.
    return std::sqrt(std::max(0.0, sum / blocks - noise * noise / static_cast<double>(w)));
}

} // namespace

// Here ka and the concentration go in unscaled, as u and c; only their product enters the model,
// so the result is the same.
double bindingResponse(double ka, double kd, double rmax, double c, double ts, double te,
                       double t) {
    return CycleModel(ka, kd, rmax, c, ts, te).at(t);
}

SteadyStateResult steadyStateAffinity(const std::vector<double>& conc,
                                      const std::vector<double>& response) {
    SteadyStateResult s;
    const int n = static_cast<int>(conc.size());
    // n counts the concentrations, and the responses are read at the same indices.
    if (n < 3) {
        s.error = QStringLiteral("needs three concentrations");
        return s;
    }
    const double cMax = *std::max_element(conc.begin(), conc.end());
    const double rMax = *std::max_element(response.begin(), response.end());
    if (!(rMax > 0) || !(cMax > 0)) {
        s.error = QStringLiteral("no positive response");
        return s;
    }
    // ln Rmax and ln (KD / Cmax).
    const auto f = [&](const std::vector<double>& p, std::vector<double>& r,
                       std::vector<double>& J) {
        // The model is R = Rmax·c/(KD' + c), with c = C/Cmax and KD' = KD/Cmax, both fitted as
        // logarithms. The Jacobian columns are ∂R/∂ln Rmax = R and ∂R/∂ln KD'.
        const double rmax = std::exp(p[0]), kd = std::exp(p[1]);
        if (!std::isfinite(rmax) || !std::isfinite(kd))
            return false;
        for (int i = 0; i < n; ++i) {
            const double c = conc[i] / cMax;
            const double v = rmax * c / (kd + c);
            r[i] = v - response[i];
            J[i * 2] = v;
            J[i * 2 + 1] = -rmax * c * kd / ((kd + c) * (kd + c));
        }
        return true;
    };
    double best = HUGE_VAL;
    LeastSquaresResult fit;
    // Three starts are tried for KD'. At c = 1 the model is Rmax/(KD' + 1), so Rmax = rMax·(1 +
    // KD') makes the top concentration meet the largest response; KD' = 0.5 gives Rmax = 1.5·rMax.
    // Only converged trials count, and the lowest chi-square wins.
    for (const double kdStart : {0.1, 0.5, 2.0}) {
        const LeastSquaresResult trial =
            levenbergMarquardt(f, {std::log(rMax * (1 + kdStart)), std::log(kdStart)}, n, 200);
        if (trial.converged && trial.chiSquare < best) {
            best = trial.chiSquare;
            fit = trial;
        }
    }
    if (!fit.converged) {
        s.error = QStringLiteral("the fit did not converge");
        return s;
    }
    s.rmax = std::exp(fit.p[0]);
    s.KD = std::exp(fit.p[1]) * cMax;
    // Delta method: the standard error of exp(p) is exp(p) times that of p. covariance[3] is the
    // (1,1) entry of the 2×2 matrix.
    s.rmaxError = s.rmax * std::sqrt(fit.covariance[0]);
    s.KDError = s.KD * std::sqrt(fit.covariance[3]);
    s.ok = std::isfinite(s.KD) && std::isfinite(s.KDError) && s.KD > 0;
    if (!s.ok)
        s.error = QStringLiteral("no finite result");
    return s;
}

QString statusText(FitStatus status) {
    // Failed, and any value outside the three listed, fall through to "failed".
    switch (status) {
    case FitStatus::Ok:
        return QStringLiteral("ok");
    case FitStatus::Unreliable:
        return QStringLiteral("unreliable");
    case FitStatus::Failed:
        break;
    }
    return QStringLiteral("failed");
}

GlobalFitResult globalFit(const std::vector<FitKinetics>& kinetics,
                          const GlobalFitOptions& options) {
    GlobalFitResult result;
    result.sharedRmax = options.sharedRmax;
    result.bulk = options.bulk;
    const int count = static_cast<int>(kinetics.size());

    // 1. Check the input and settle each curve's phases, noise and zero.
    for (int k = 0; k < count; ++k) {
        // Each curve is appended before it is checked, so a failure still returns every curve up
        // to the offending one.
        const FitKinetics& kin = kinetics[k];
        const QString which = QStringLiteral("curve %1").arg(k + 1);
        FitCurve curve;
        curve.name = kin.name;
        curve.concentration = kin.concentration;
        curve.t = kin.t;
        curve.y = kin.y;
        result.curves.push_back(curve);
        // Written as a negated comparison so that NaN fails too.
        if (!(kin.concentration > 0) || !std::isfinite(kin.concentration))
            return failure(result,
                           which + QStringLiteral(": the concentration must be above zero"));
        if (kin.t.size() != kin.y.size() || kin.t.size() < 4)
            return failure(result, which + QStringLiteral(": fewer than four points"));
        // Times must strictly rise; the binary search in refineInjection and the median steps rely
        // on it.
        for (std::size_t i = 0; i < kin.t.size(); ++i)
            if (!std::isfinite(kin.t[i]) || !std::isfinite(kin.y[i]) ||
                (i > 0 && !(kin.t[i] > kin.t[i - 1])))
                return failure(result,
                               which + QStringLiteral(": times must rise and values be numbers"));
    }
    // Checked only after every curve has passed, so an input error is reported before a too-short
    // list.
    if (count < 2)
        return failure(result, QStringLiteral("the global fit needs curves at two or more "
                                              "different concentrations; one was given"));
    for (int k = 0; k < count; ++k) {
        FitCurve& curve = result.curves[k];
        const FitKinetics& kin = kinetics[k];
        const QString which = QStringLiteral("curve %1").arg(k + 1);
        // A NaN edge means it was not given. Detection runs if either edge is missing, and a given
        // edge overrides the found one. detected is set even then, so both edges of such a curve
        // may later be re-placed.
        if (std::isnan(kin.injectionStart) || std::isnan(kin.injectionEnd)) {
            const auto found = detectInjection(kin.t, kin.y);
            // No rise was found: the curve stays in the result but is left out of the fit.
            if (!found) {
                curve.used = false;
                curve.detected = true;
                continue;
            }
            curve.injectionStart =
                std::isnan(kin.injectionStart) ? found->first : kin.injectionStart;
            curve.injectionEnd = std::isnan(kin.injectionEnd) ? found->second : kin.injectionEnd;
            curve.detected = true;
        } else {
            curve.injectionStart = kin.injectionStart;
            curve.injectionEnd = kin.injectionEnd;
            curve.recorded = kin.injectionRecorded;
        }
        const double ts = curve.injectionStart, te = curve.injectionEnd;
        if (!(te > ts))
            return failure(result, which + QStringLiteral(": the injection end (%1 s) must come "
                                                          "after its start (%2 s)")
                                               .arg(number(te), number(ts)));
        // The window is the same half-open one as the model's; the association needs at least
        // three points to be fitted.
        int inside = 0;
        for (double t : kin.t)
            inside += t >= ts && t < te;
        if (inside < 3)
            return failure(
                result,
                which +
                    QStringLiteral(": the injection %1 .. %2 s holds fewer than three points "
                                   "of the curve, which runs from %3 to %4 s")
                        .arg(number(ts), number(te), number(kin.t.front()), number(kin.t.back())));
        std::size_t baseEnd = 0;
        while (baseEnd < kin.t.size() && kin.t[baseEnd] < ts)
            ++baseEnd;
        // Noise comes from the pre-injection baseline when it has at least 20 points; otherwise
        // from the whole curve, whose median-based estimate discounts the binding steps.
        curve.noise = baseEnd >= 20 ? differenceNoise(kin.y, 0, baseEnd) : differenceNoise(kin.y);
        // Each curve is zeroed on its baseline before the injection.
        const double zero = baselineLevel(kin.t, kin.y, ts);
        // Only the copy in result is shifted; the input kinetics keep their raw values.
        for (double& v : curve.y)
            v -= zero;
        curve.used = showsResponse(curve.t, curve.y, ts, curve.noise);
    }

    // Left-out curves are noted here and carried into the final reasons, so any left-out curve
    // makes an otherwise good fit Unreliable.
    QStringList reasons;
    std::vector<int> used;
    for (int k = 0; k < count; ++k) {
        const FitCurve& c = result.curves[k];
        // A curve whose injection end does not follow its start is reported as having no injection
        // found; any other unused curve showed no binding.
        if (c.used)
            used.push_back(k);
        else if (!(c.injectionEnd > c.injectionStart))
            reasons << QStringLiteral("no injection found in curve %1 (give its START:END); it was "
                                      "left out of the fit")
                           .arg(k + 1);
        else
            reasons << QStringLiteral("curve %1 shows no binding above its noise and was left out "
                                      "of the fit")
                           .arg(k + 1);
    }
    if (used.empty())
        return failure(result, QStringLiteral("no curve shows binding above its noise"));
    // Among the used curves, at least one concentration must differ from the first. The comparison
    // is exact.
    const bool distinct = std::any_of(used.begin(), used.end(), [&](int k) {
        return kinetics[k].concentration != kinetics[used.front()].concentration;
    });
    if (!distinct)
        return failure(result,
                       used.size() == 1
                           ? QStringLiteral("the global fit needs curves at two or more different "
                                            "concentrations; only curve %1 shows binding")
                                 .arg(used.front() + 1)
                           : QStringLiteral("the global fit needs two or more different "
                                            "concentrations; all curves have the same"));

    // 2. Lay out the parameters: ln(ka Cmax), ln kd, ln Rmax (one or per curve), offsets, bulks.
    double cMax = 0, dt = HUGE_VAL, longest = 0, longestInjection = 0, largest = 0;
    // Over the used curves: the highest concentration, the smallest median step, the longest time
    // after an injection start, the longest injection and the largest |response|. These set the
    // parameter bounds and scales below.
    for (int k : used) {
        cMax = std::max(cMax, kinetics[k].concentration);
        const FitCurve& c = result.curves[k];
        dt = std::min(dt, medianStep(c.t));
        longest = std::max(longest, c.t.back() - c.injectionStart);
        longestInjection = std::max(longestInjection, c.injectionEnd - c.injectionStart);
        for (double v : c.y)
            largest = std::max(largest, std::abs(v));
    }
    // The floor keeps 30/dt finite for times with vanishing steps.
    dt = std::max(dt, 1e-6);
    Layout layout;
    // Parameter order: 0 is ln(ka·Cmax), 1 is ln kd, then the Rmax slot(s), then per curve its
    // offset and, if fitted, its bulk. Three curves with per-curve Rmax and bulk give Rmax at 2,
    // 3, 4, offset/bulk at 5/6, 7/8, 9/10, and m = 11. A shared Rmax sits at 2, with the first
    // offset at 3.
    int next = 2 + (options.sharedRmax ? 1 : static_cast<int>(used.size()));
    for (std::size_t j = 0; j < used.size(); ++j) {
        const FitCurve& c = result.curves[used[j]];
        Prepared p;
        p.source = used[j];
        p.t = c.t;
        p.y = c.y;
        // c lies in (0, 1], and the highest concentration has c = 1.
        p.c = kinetics[used[j]].concentration / cMax;
        p.ts = c.injectionStart;
        p.te = c.injectionEnd;
        int inside = 0;
        for (double t : c.t)
            inside += t >= p.ts && t < p.te;
        // A bulk step can be told from the offset only with points outside the injection.
        p.bulk = options.bulk && inside < static_cast<int>(c.t.size());
        p.rmaxIndex = options.sharedRmax ? 2 : 2 + static_cast<int>(j);
        p.offsetIndex = next++;
        p.bulkIndex = p.bulk ? next++ : -1;
        layout.curves.push_back(std::move(p));
    }
    layout.m = next;
    int points = 0;
    for (const Prepared& p : layout.curves)
        points += static_cast<int>(p.t.size());

    LeastSquaresOptions lso;
    lso.maxIterations = 300;
    lso.lower.assign(layout.m, -HUGE_VAL);
    lso.upper.assign(layout.m, HUGE_VAL);
    lso.scale.assign(layout.m, 1.0);
    // ln u runs from the rate whose product with the longest injection is 1e-4 up to 30 per median
    // step; ln kd is the same, but measured over the longest time after an injection start. For
    // example, dt = 1 s and a 100 s injection allow u from 1e-6 to 30 per second.
    const double lnuLow = std::log(1e-4 / longestInjection), lnuHigh = std::log(30 / dt);
    const double lnkdLow = std::log(1e-4 / longest), lnkdHigh = std::log(30 / dt);
    lso.lower[0] = lnuLow, lso.upper[0] = lnuHigh;
    lso.lower[1] = lnkdLow, lso.upper[1] = lnkdHigh;
    // size is the largest |response|, or 1 when all data are zero.
    const double size = largest > 0 ? largest : 1;
    double signal = 0;
    for (const Prepared& p : layout.curves)
        for (double v : p.y)
            signal += v * v;
    // The threshold is relative to the total squared signal, so it follows the data's units.
    lso.negligibleChiSquare = 1e-24 * signal;
    for (const Prepared& p : layout.curves) {
        // Rmax may range from a thousandth to ten thousand times the largest response; offsets and
        // bulks are scaled by that same size.
        lso.lower[p.rmaxIndex] = std::log(1e-3 * size);
        lso.upper[p.rmaxIndex] = std::log(1e4 * size);
        lso.scale[p.offsetIndex] = size;
        if (p.bulkIndex >= 0)
            lso.scale[p.bulkIndex] = size;
    }

    // 3. Start values: the best points of a grid over log ka and log kd (0.25 decades apart),
    // each the lowest of its neighbours, with Rmax, offset and bulk solved for at each.
    std::vector<Projection> projections;
    for (const Prepared& p : layout.curves)
        projections.push_back(project(p, 400));
    const double stepLn = 0.25 * std::log(10.0);
    // The grid stays one decade inside each bound: count = 1 + (range − 2 decades)/step,
    // truncated, and at least one. With u from 1e-6 to 30 (about 7.5 decades) it has 22 values,
    // from 1e-5 up to about 1.8.
    const int nu = 1 + static_cast<int>((lnuHigh - lnuLow - 2 * std::log(10.0)) / stepLn);
    const int nkd = 1 + static_cast<int>((lnkdHigh - lnkdLow - 2 * std::log(10.0)) / stepLn);
    std::vector<GridPoint> grid;
    for (int a = 0; a < std::max(nu, 1); ++a)
        for (int b = 0; b < std::max(nkd, 1); ++b) {
            GridPoint g;
            g.lnu = lnuLow + std::log(10.0) + a * stepLn;
            g.lnkd = lnkdLow + std::log(10.0) + b * stepLn;
            g.chi2 = gridChiSquare(projections, layout, std::exp(g.lnu), std::exp(g.lnkd),
                                   options.sharedRmax);
            grid.push_back(g);
        }
    // The grid is row-major, with row a for u and column b for kd.
    const int cols = std::max(nkd, 1), rows = std::max(nu, 1);
    std::vector<GridPoint> starts;
    for (int a = 0; a < rows; ++a)
        for (int b = 0; b < cols; ++b) {
            const GridPoint& g = grid[a * cols + b];
            // A start must be finite, and none of its up to eight neighbours may be strictly
            // lower, so equal neighbours can both qualify.
            bool lowest = std::isfinite(g.chi2);
            for (int da = -1; da <= 1 && lowest; ++da)
                for (int db = -1; db <= 1; ++db) {
                    const int aa = a + da, bb = b + db;
                    if ((da || db) && aa >= 0 && aa < rows && bb >= 0 && bb < cols &&
                        grid[aa * cols + bb].chi2 < g.chi2)
                        lowest = false;
                }
            if (lowest)
                starts.push_back(g);
        }
    std::sort(starts.begin(), starts.end(),
              [](const GridPoint& x, const GridPoint& y) { return x.chi2 < y.chi2; });
    // At most the three lowest local minima are tried; with none, no start is fitted.
    if (starts.size() > 3)
        starts.resize(3);

    const NormalFunction model = [&](const std::vector<double>& p, NormalEquations& e, bool) {
        return normalEquations(layout, p, e);
    };
    // Each start is first fitted on a thinned copy of the curves (500 points each); the best
    // of those is then fitted on every point.
    Layout thin = layout;
    // The thinned copy keeps the injection times and parameter indices. A stride of size/500 keeps
    // every point of curves under 1000 points.
    int thinPoints = 0;
    for (Prepared& p : thin.curves) {
        const std::size_t stride = std::max<std::size_t>(1, p.t.size() / 500);
        std::vector<double> t, y;
        for (std::size_t i = 0; i < p.t.size(); i += stride) {
            t.push_back(p.t[i]);
            y.push_back(p.y[i]);
        }
        p.t = std::move(t);
        p.y = std::move(y);
        thinPoints += static_cast<int>(p.t.size());
    }
    const NormalFunction thinModel = [&](const std::vector<double>& p, NormalEquations& e, bool) {
        return normalEquations(thin, p, e);
    };
    std::vector<LeastSquaresResult> candidates;
    QString lastError = QStringLiteral("no start value could be evaluated");
    for (const GridPoint& g : starts) {
        // The offsets and bulks not set by linearStart stay at zero.
        std::vector<double> p(layout.m, 0.0);
        p[0] = g.lnu;
        p[1] = g.lnkd;
        // The floor lies just above the lower bound of 1e-3·size on Rmax, so the start begins
        // inside the bounds.
        linearStart(layout, std::exp(g.lnu), std::exp(g.lnkd), options.sharedRmax,
                    1e-3 * size * 1.0001, p);
        LeastSquaresResult trial = leastSquares(thinModel, p, thinPoints, lso);
        if (!trial.converged) {
            // Too few points for the thinned fit to settle: start the full fit from the grid.
            trial.p = p;
            trial.chiSquare = HUGE_VAL;
        }
        candidates.push_back(std::move(trial));
    }
    // Thinned fits that failed carry an infinite chi-square and so go last; the stable sort keeps
    // their grid order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& x, const auto& y) { return x.chiSquare < y.chiSquare; });
    LeastSquaresResult fit;
    // The first start whose full fit converges is taken; lastError keeps the message of the last
    // failure, or its first text if no full fit was tried.
    for (const LeastSquaresResult& c : candidates) {
        fit = leastSquares(model, c.p, points, lso);
        if (fit.converged)
            break;
        lastError = fit.error;
    }

    // Injection times found from the data are placed once more by the fitted model; the fit is
    // then repeated on them (and they are kept only when it converges again).
    // A few rounds: each refit moves the constants the edges were placed with.
    for (int round = 0; round < 4 && fit.converged; ++round) {
        // The copy is restored if the refit fails, so the edges that are kept always belong to a
        // converged fit.
        const Layout before = layout;
        bool moved = false;
        // Only curves with at least one edge found from the data are refined; given edges are
        // never moved.
        for (Prepared& p : layout.curves)
            if (result.curves[p.source].detected)
                moved = refineInjection(p, std::exp(fit.p[0]), std::exp(fit.p[1])) || moved;
        if (!moved)
            break;
        // The refit starts from the previous parameters, which are close to the new optimum.
        const LeastSquaresResult again = leastSquares(model, fit.p, points, lso);
        if (!again.converged) {
            layout = before;
            break;
        }
        fit = again;
    }
    // Edges are written back only with a converged fit.
    if (fit.converged) {
        for (const Prepared& p : layout.curves) {
            result.curves[p.source].injectionStart = p.ts;
            result.curves[p.source].injectionEnd = p.te;
        }
    }
    result.points = points;
    result.parameters = layout.m;
    if (!fit.converged)
        return failure(result, QStringLiteral("the fit failed: ") + lastError);
    result.iterations = fit.iterations;

    // 4. Constants and their errors (delta method on the logarithms).
    const auto cov = [&](int a, int b) { return fit.covariance[a * layout.m + b]; };
    // Dividing by Cmax undoes the scaling of u = ka·Cmax.
    result.ka = std::exp(fit.p[0]) / cMax;
    result.kd = std::exp(fit.p[1]);
    result.KD = result.kd / result.ka;
    result.kaError = result.ka * std::sqrt(cov(0, 0));
    result.kdError = result.kd * std::sqrt(cov(1, 1));
    // ln KD = ln kd − ln u + ln Cmax, so its variance is var0 + var1 − 2·cov01, clamped at zero
    // against rounding.
    result.KDError = result.KD * std::sqrt(std::max(0.0, cov(0, 0) + cov(1, 1) - 2 * cov(0, 1)));
    result.correlation = cov(0, 1) / std::sqrt(cov(0, 0) * cov(1, 1));
    result.chiSquare = fit.chiSquare;
    result.rms = std::sqrt(fit.chiSquare / points);
    double noise2 = 0;
    int noisePoints = 0;
    for (const Prepared& p : layout.curves) {
        FitCurve& c = result.curves[p.source];
        const double rmax = std::exp(fit.p[p.rmaxIndex]);
        c.rmax = rmax;
        c.rmaxError = rmax * std::sqrt(cov(p.rmaxIndex, p.rmaxIndex));
        c.offset = fit.p[p.offsetIndex];
        c.offsetError = std::sqrt(cov(p.offsetIndex, p.offsetIndex));
        c.bulkFitted = p.bulkIndex >= 0;
        c.bulk = c.bulkFitted ? fit.p[p.bulkIndex] : 0;
        c.bulkError = c.bulkFitted ? std::sqrt(cov(p.bulkIndex, p.bulkIndex)) : 0;
        // The model is rebuilt with the fitted values, with u kept in scaled form.
        const CycleModel m(std::exp(fit.p[0]), result.kd, rmax, p.c, p.ts, p.te);
        double ss = 0, endSum = 0;
        int endCount = 0;
        // The end window is the last 5% of the injection or five median steps, whichever is
        // longer; a 120 s injection with 1 s steps uses its last 6 s.
        const double endFrom = p.te - std::max(0.05 * (p.te - p.ts), 5 * medianStep(p.t));
        for (std::size_t i = 0; i < p.t.size(); ++i) {
            const bool in = m.injected(p.t[i]);
            const double v = c.offset + m.at(p.t[i]) + (in ? c.bulk : 0);
            c.fitted.push_back(v);
            c.residual.push_back(p.y[i] - v);
            ss += c.residual.back() * c.residual.back();
            if (in && p.t[i] >= endFrom) {
                // The measured response, less offset and bulk, where the bulk is 0 when it was not
                // fitted, is what the steady-state fit uses.
                endSum += p.y[i] - c.offset - c.bulk;
                ++endCount;
            }
        }
        c.rms = std::sqrt(ss / static_cast<double>(p.t.size()));
        c.endResponse = endCount ? endSum / endCount : 0;
        // The overall noise is the point-weighted RMS of the curves' noises.
        noise2 += c.noise * c.noise * static_cast<double>(p.t.size());
        noisePoints += static_cast<int>(p.t.size());
    }
    result.noise = noisePoints ? std::sqrt(noise2 / noisePoints) : 0;
    // With zero noise the reduced chi-square is not computed.
    if (result.noise > 0)
        result.reducedChiSquare =
            fit.chiSquare / ((points - layout.m) * result.noise * result.noise);
    const double all[] = {result.ka,      result.kd,      result.KD,       result.kaError,
                          result.kdError, result.KDError, result.chiSquare};
    // The negated comparisons also reject NaN.
    if (!std::all_of(std::begin(all), std::end(all), [](double v) { return std::isfinite(v); }) ||
        !(result.ka > 0) || !(result.kd > 0))
        return failure(result, QStringLiteral("the fit gave no finite result"));

    // 5. Steady state beside the kinetics.
    std::vector<double> conc, req;
    double slowest = HUGE_VAL;
    for (const Prepared& p : layout.curves) {
        conc.push_back(kinetics[p.source].concentration);
        req.push_back(result.curves[p.source].endResponse);
        // kobs times the injection length; when it is at least 3 for every curve, each association
        // came within e^−3 (about 5%) of its plateau.
        slowest = std::min(slowest, (result.ka * conc.back() + result.kd) * (p.te - p.ts));
    }
    result.steady = steadyStateAffinity(conc, req);
    result.steady.equilibrium = slowest >= 3;

    // 6. What makes the result unreliable.
    const auto tooUncertain = [&](const char* name, double value, double error) {
        // Flags any constant whose standard error exceeds half its value.
        if (error > 0.5 * value)
            reasons << QStringLiteral("the standard error of %1 exceeds half its value")
                           .arg(QLatin1String(name));
    };
    tooUncertain("ka", result.ka, result.kaError);
    tooUncertain("kd", result.kd, result.kdError);
    tooUncertain("KD", result.KD, result.KDError);
    double highest = 0, longestDissociation = 0;
    for (const Prepared& p : layout.curves) {
        const FitCurve& c = result.curves[p.source];
        // highest is the largest fitted response above the offset over all used curves, including
        // the bulk during the injection.
        for (std::size_t i = 0; i < p.t.size(); ++i)
            highest = std::max(highest, c.fitted[i] - c.offset);
        longestDissociation = std::max(longestDissociation, p.t.back() - p.te);
    }
    for (const Prepared& p : layout.curves) {
        const FitCurve& c = result.curves[p.source];
        // A shared Rmax is the same on every curve, so it is checked once, on the first laid-out
        // curve.
        if (c.rmax > 10 * highest && (!options.sharedRmax || p.source == layout.curves[0].source))
            reasons << QStringLiteral("%1 Rmax (%2) is far above the highest response (%3)")
                           .arg(options.sharedRmax ? QStringLiteral("the shared")
                                                   : QStringLiteral("curve %1:").arg(p.source + 1),
                                number(c.rmax), number(highest));
        double low = HUGE_VAL, high = -HUGE_VAL;
        for (double v : c.fitted)
            low = std::min(low, v), high = std::max(high, v);
        const double wander = systematicResidual(c.residual, c.noise);
        // Flags a curve whose systematic residual exceeds 3% of its fitted range.
        if (wander > 0.03 * (high - low))
            reasons << QStringLiteral("curve %1: the residuals wander systematically (%2, against "
                                      "a response of %3): check the model and the injection times")
                           .arg(p.source + 1)
                           .arg(number(wander), number(high - low));
    }
    // kd is judged over the longest dissociation; when no curve has one, over the longest
    // injection.
    const double resolvable = longestDissociation > 0 ? longestDissociation : longestInjection;
    // kd·T < 0.05 means e^(−kd·T) stays above about 0.95, which is less than 5% decay.
    if (result.kd * resolvable < 0.05)
        reasons << QStringLiteral("kd is below what %1 s of %2 can resolve (less than 5 % decay)")
                       .arg(number(resolvable), longestDissociation > 0
                                                    ? QStringLiteral("dissociation")
                                                    : QStringLiteral("association"));
    if (fit.atBound[0])
        reasons << QStringLiteral("ka ended on the edge of the range the data can show");
    // A kd on its bound is not flagged again when the resolution check above already reported it.
    if (fit.atBound[1] && result.kd * resolvable >= 0.05)
        reasons << QStringLiteral("kd ended on the edge of the range the data can show");
    result.reasons = reasons;
    // Ok only when there is no reason at all, left-out curves included.
    result.status = reasons.isEmpty() ? FitStatus::Ok : FitStatus::Unreliable;
    return result;
}

// With unitInMolar > 0, concentrations are taken as molar and shown in unit, while the constants
// stay in M. For example, 1e-9 with "nM" shows 5e-9 as "5 nM" and adds KD in nM.
QString globalFitReport(const GlobalFitResult& r, const QString& unit, double unitInMolar) {
    const auto num = [](double v) { return QString::number(v, 'g', 4); };
    const bool molar = unitInMolar > 0;
    const QString c =
        molar ? QStringLiteral("M") : (unit.isEmpty() ? QStringLiteral("conc.") : unit);
    QString text = QStringLiteral("Global fit, 1:1 binding of whole cycles, shared ka and kd, "
                                  "Rmax %1, bulk step %2:\n")
                       .arg(r.sharedRmax ? QStringLiteral("shared") : QStringLiteral("per curve"),
                            r.bulk ? QStringLiteral("on") : QStringLiteral("off"));
    for (std::size_t k = 0; k < r.curves.size(); ++k) {
        const FitCurve& fc = r.curves[k];
        QString line = QStringLiteral("  curve %1").arg(k + 1);
        if (!fc.name.isEmpty())
            line += QStringLiteral(" \"%1\"").arg(fc.name);
        const double shown = molar ? fc.concentration / unitInMolar : fc.concentration;
        line += QStringLiteral(", %1 %2").arg(num(shown), molar ? unit : c);
        // Edges are tagged "found" when detected from the data and "recorded" when given with that
        // flag.
        if (fc.injectionEnd > fc.injectionStart)
            line += QStringLiteral(": injection %1 .. %2 s%3")
                        .arg(num(fc.injectionStart), num(fc.injectionEnd),
                             fc.detected   ? QStringLiteral(" (found)")
                             : fc.recorded ? QStringLiteral(" (recorded)")
                                           : QString());
        if (!fc.used)
            line += QStringLiteral(", left out");
        else if (r.hasConstants())
            line += QStringLiteral(", Rmax %1, offset %2, bulk %3, residual RMS %4")
                        .arg(num(fc.rmax), num(fc.offset),
                             fc.bulkFitted ? num(fc.bulk) : QStringLiteral("-"), num(fc.rms));
        text += line + QLatin1Char('\n');
    }
    if (r.hasConstants()) {
        text += QStringLiteral("  ka = %1 +- %2 1/(%3 s)\n").arg(num(r.ka), num(r.kaError), c);
        text += QStringLiteral("  kd = %1 +- %2 1/s\n").arg(num(r.kd), num(r.kdError));
        text += QStringLiteral("  KD = %1 +- %2 %3").arg(num(r.KD), num(r.KDError), c);
        if (molar)
            text += QStringLiteral(" (%1 %2)").arg(num(r.KD / unitInMolar), unit);
        text += QLatin1Char('\n');
        // The correlation is printed with three fixed decimals.
        text += QStringLiteral("  correlation of ka and kd = %1\n").arg(r.correlation, 0, 'f', 3);
        if (r.steady.ok) {
            text += QStringLiteral("  KD (steady state) = %1 +- %2 %3")
                        .arg(num(r.steady.KD), num(r.steady.KDError), c);
            if (molar)
                text += QStringLiteral(" (%1 %2)").arg(num(r.steady.KD / unitInMolar), unit);
            if (!r.steady.equilibrium)
                text += QStringLiteral(", the associations did not reach equilibrium");
            text += QLatin1Char('\n');
        } else {
            text += QStringLiteral("  KD (steady state): %1\n").arg(r.steady.error);
        }
        // The reduced chi-square reads "n/a" when it is NaN.
        text += QStringLiteral("  chi-square = %1, residual RMS = %2, baseline noise = %3, "
                               "reduced chi-square = %4 (%5 points, %6 parameters)\n")
                    .arg(num(r.chiSquare), num(r.rms), num(r.noise),
                         std::isnan(r.reducedChiSquare) ? QStringLiteral("n/a")
                                                        : num(r.reducedChiSquare))
                    .arg(r.points)
                    .arg(r.parameters);
    }
    text += QStringLiteral("  status: ") + statusText(r.status);
    // Reasons follow the status in parentheses, separated by semicolons.
    if (!r.reasons.isEmpty())
        text += QStringLiteral(" (") + r.reasons.join(QStringLiteral("; ")) + QLatin1Char(')');
    return text;
}

} // namespace analysis
