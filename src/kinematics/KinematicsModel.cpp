#include "kinematics/KinematicsModel.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <new>

#include "kinematics/FastTrig.h"

namespace verivovarov7::detail {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// The process-wide model; row 0 of the built-in table until a login sets it.
struct DhModel {
    int type = 0;
    double A3 = 0.408;
    double A4 = 0.376;
    double D1 = 0.0985;
    double D2 = 0.1215;
    double D5 = 0.1025;
    double D6 = 0.094;
    double D2Split = -0.019;
};
// Written by a login on a caller's thread while receive threads compute forward
// kinematics from it, so it is only ever copied whole under its mutex: a reader
// sees the old model or the new one, never a mix. A copy of 64 bytes under an
// uncontended lock costs far less than the kinematics that use it.
std::mutex g_modelMutex;
DhModel g_model;  // guarded by g_modelMutex

DhModel currentModel() {
    std::lock_guard<std::mutex> lock(g_modelMutex);
    return g_model;
}

void applyCorrections(DhModel& m, const float* a, const float* d) {
    m.A3 += a[2];
    m.A4 += a[3];
    m.D1 += d[0];
    const float d2Correction = d[1] + d[3];
    m.D2 += d2Correction;
    m.D2Split += d[3];
    m.D5 += d[4];
    m.D6 += d[5];
}

// Adds or subtracts 2*pi until the angle lies in (-pi, pi]. Far-out finite
// values are reduced first so the loops stay short; NaN and inf pass through.
double wrapAngle(double a) {
    if (std::fabs(a) > 64.0 * kPi) {
        a = std::remainder(a, kTwoPi);
    }
    while (a > kPi) a -= kTwoPi;
    while (a <= -kPi) a += kTwoPi;
    return a;
}

// Sines and cosines the forward formulas share.
struct ChainTrig {
    double C1, S1, C2, S2, C23, S23, C234, S234, C5, S5;
    explicit ChainTrig(const double* t) {
        const double t23 = t[1] - t[2];
        const double t234 = t23 + t[3];
        kinematics_trig::sinCos(t[0], &S1, &C1);
        kinematics_trig::sinCos(t[1], &S2, &C2);
        kinematics_trig::sinCos(t23, &S23, &C23);
        kinematics_trig::sinCos(t234, &S234, &C234);
        kinematics_trig::sinCos(t[4], &S5, &C5);
    }
};

void chainPosition(const ChainTrig& c, const DhModel& m, double* pos) {
    const double reach = m.A3 * c.S2 + m.A4 * c.S23 + m.D5 * c.S234;
    pos[0] = c.C1 * reach - m.D2 * c.S1 - m.D6 * (c.S1 * c.C5 + c.C1 * c.C234 * c.S5);
    pos[1] = -m.D2 * c.C1 - c.S1 * reach - m.D6 * (c.C1 * c.C5 - c.S1 * c.C234 * c.S5);
    pos[2] = m.D1 + m.A3 * c.C2 + m.A4 * c.C23 + m.D5 * c.C234 + m.D6 * c.S5 * c.S234;
}

// One shoulder candidate of the inverse kinematics.
struct ShoulderCandidate {
    enum Kind { None, Singular, Regular } kind = None;
    double theta1 = 0.0;
    double c1 = 0.0;
    double s1 = 0.0;
    double c5 = 0.0;
};

// The mirrored target of the inverse kinematics and the solutions recorded so far.
struct IkState {
    double r00, r01, r02, r10, r11, r12, r20, r21, r22;
    double px, py, pz;
    DhModel m;
    double (*solutions)[8];
    int count = 0;

    void record(double t1, double t2, double t3, double t4, double t5, double t6) {
        solutions[0][count] = t1;
        solutions[1][count] = t2;
        solutions[2][count] = t3;
        solutions[3][count] = t4;
        solutions[4][count] = t5;
        solutions[5][count] = t6;
        ++count;
    }
};

// With the wrist straight, joints 2 and 3 must carry the wrist point to
// distance D5 from the target point (in-plane offset m, height o: distance H
// at angle psi). For a given elbow angle the upper arm and forearm act as one
// link; of the two shoulder angles that place its end on that circle, the one
// nearer the reference is taken.
double singularShoulderAngle(const DhModel& m, double theta3, double H, double psi, double reference) {
    const double along = m.A3 + m.A4 * std::cos(theta3);
    const double across = m.A4 * std::sin(theta3);
    const double link = std::sqrt(along * along + across * across);
    const double delta = std::atan2(across, along);
    double kappa = (H * H + link * link - m.D5 * m.D5) / (2.0 * H * link);
    kappa = kappa > 1.0 ? 1.0 : (kappa < -1.0 ? -1.0 : kappa);
    const double spread = std::acos(kappa);
    const double first = wrapAngle(psi + spread + delta);
    const double second = wrapAngle(psi - spread + delta);
    return std::fabs(wrapAngle(second - reference)) < std::fabs(wrapAngle(first - reference)) ? second : first;
}

// Wrist singular (theta5 = 0 or pi): joints 2, 3, 4 and 6 turn about parallel
// axes, so one of them is free; the reference's elbow angle fixes it unless
// the arm is stretched.
void solveSingularWrist(IkState& s, const ShoulderCandidate& cand, const double* ref) {
    const DhModel& m = s.m;
    const double c1 = cand.c1;
    const double s1 = cand.s1;
    const double sigma = cand.c5 > 0.0 ? 1.0 : -1.0;
    const double theta5 = cand.c5 > 0.0 ? 0.0 : kPi;
    const double theta6s = antiSinCos(-s.r20, s.r21);
    const double L = m.A3 + m.A4 + m.D5;
    const double mm = c1 * (m.D6 * s.r02 - s.px) + s1 * (s.py - m.D6 * s.r12);
    const double o = s.pz - m.D1 - m.D6 * s.r22;

    double theta2;
    double theta3 = 0.0;
    double theta4 = 0.0;
    double theta6;
    if (std::fabs(std::fabs(mm) - L) < 0.0001) {
        // Stretched sideways: the in-plane offset is L * sin(theta2), so only
        // +-pi/2 reproduces the target.
        theta2 = mm > 0.0 ? kPi / 2.0 : -kPi / 2.0;
        theta6 = theta6s - theta2 * sigma;
    } else if (std::fabs(std::fabs(o) - L) < 0.0001) {
        theta2 = o > 0.0 ? 0.0 : kPi;
        theta6 = theta6s - theta2 * sigma;
    } else {
        const double H = std::sqrt(mm * mm + o * o);
        const double psi = antiSinCos(mm / H, o / H);
        const double c3 = (mm * mm + o * o + m.D5 * m.D5 - m.A3 * m.A3 - m.A4 * m.A4) / (2.0 * m.A3 * m.A4);
        const double I = -m.D5 * H / (m.A3 * m.A4);
        const bool atReachLimit = std::fabs(c3) > 1.0 - I - 0.0001;
        if (std::fabs(c3) > 1.0 - I + 0.0001) {
            return;
        } else if (atReachLimit) {
            theta3 = c3 > 0.0 ? 0.0 : kPi;
        } else {
            // The elbow keeps the reference's angle when the target allows it,
            // otherwise the nearest angle at which it can still be reached.
            const double D = ref[2];
            const double K = c3 + I;
            const double G = c3 - I;
            const double cosD = std::cos(D);
            bool fromAcos = true;
            if (K <= cosD && cosD <= G) {
                theta3 = D;
                fromAcos = false;
            } else if (cosD < K && std::fabs(K) <= 1.0) {
                theta3 = std::acos(K);
            } else if (cosD > G && std::fabs(G) <= 1.0) {
                theta3 = std::acos(G);
            } else {
                return;
            }
            if (fromAcos && std::fabs(theta3 - D) > std::fabs(theta3 + D)) {
                theta3 = -theta3;
            }
        }
        theta2 = singularShoulderAngle(m, theta3, H, psi, ref[1]);
        const double beta =
            atReachLimit ? wrapAngle(psi + theta3)
                         : antiSinCos((mm - m.A3 * std::sin(theta2) - m.A4 * std::sin(theta2 - theta3)) / m.D5,
                                      (o - m.A3 * std::cos(theta2) - m.A4 * std::cos(theta2 - theta3)) / m.D5);
        theta4 = beta - theta2 + theta3;
        theta6 = theta6s - beta * sigma;
    }
    // Joints 4 and 6 are sums of wrapped angles here; a full turn less is the
    // same configuration and keeps them inside the joint limits.
    s.record(cand.theta1, theta2, theta3, wrapAngle(theta4), theta5, wrapAngle(theta6));
}

// antiSinCos of (s, c) and of (-s, -c) with one arctangent: both quotients
// are the same number, so each result is bit for bit what antiSinCos gives.
struct AnglePair {
    double direct;
    double opposite;
};

double quadrantAngle(double s, double c, double a, bool snap) {
    if (snap) {
        return s > 0.0 ? kPi / 2.0 : -kPi / 2.0;
    }
    if (c < 0.0) {
        return a > 0.0 ? a - kPi : a + kPi;
    }
    return a;
}

bool snapsToQuarterTurn(double s, double c) {
    // |c| / |(s, c)| < 1.75e-5, compared in squares to spare a root and two divisions.
    constexpr double kSnap = 1.75e-5;
    return c * c < kSnap * kSnap * (s * s + c * c);
}

AnglePair antiSinCosPair(double s, double c) {
    const bool snap = snapsToQuarterTurn(s, c);
    const double a = snap ? 0.0 : std::atan(s / c);
    return {quadrantAngle(s, c, a, snap), quadrantAngle(-s, -c, a, snap)};
}

// One wrist angle of a regular candidate with up to two elbow solutions.
struct WristBranch {
    double theta5, s5, theta6, S, C, theta234;
};

void solveElbow(IkState& s, const ShoulderCandidate& cand, const WristBranch& w, double tolerance) {
    const DhModel& m = s.m;
    const double U = s.py * cand.s1 - s.px * cand.c1 + m.D6 * (s.r02 * cand.c1 - s.r12 * cand.s1) - m.D5 * w.S;
    const double V = s.pz - m.D1 - m.D6 * s.r22 - m.D5 * w.C;
    const double c3 = (U * U + V * V - m.A3 * m.A3 - m.A4 * m.A4) / (2.0 * m.A3 * m.A4);
    if (std::fabs(c3) > tolerance) {
        return;
    }
    double theta3s[2];
    double sines[2];
    int elbowCount;
    if (std::fabs(c3) > 0.9999999999995) {
        theta3s[0] = c3 > 0.0 ? 0.0 : kPi;
        sines[0] = std::sin(theta3s[0]);  // exactly 0, or sin(pi) = 1.2246467991473532e-16
        elbowCount = 1;
    } else {
        theta3s[0] = std::acos(c3);
        theta3s[1] = -theta3s[0];
        sines[0] = std::sin(theta3s[0]);
        sines[1] = -sines[0];  // the sine is odd, bit for bit
        elbowCount = 2;
    }
    const double a = m.A3 + m.A4 * c3;  // c3 as computed, not clamped
    for (int e = 0; e < elbowCount; ++e) {
        const double theta3 = theta3s[e];
        const double b = m.A4 * sines[e];
        const double d = a * a + b * b;
        const double cx = (a * V - b * U) / d;
        const double sx = (b * V + a * U) / d;
        if (cx * cx + sx * sx > 1.0001) {
            continue;
        }
        const double theta2 = antiSinCos(sx, cx);
        const double theta4 = wrapAngle(w.theta234 - theta2 + theta3);
        s.record(cand.theta1, theta2, theta3, theta4, w.theta5, w.theta6);
    }
}

// Regular wrist: theta5 = +acos(c5), then -acos(c5). The second branch is the
// first with the wrist flipped: s5, X, Y, S and C change sign exactly, so its
// angles come from the same arctangents. `tolerance` bounds how far the elbow
// cosine may leave [-1, 1].
void solveRegularWrist(IkState& s, const ShoulderCandidate& cand, double tolerance) {
    const double c1 = cand.c1;
    const double s1 = cand.s1;
    const double c5 = cand.c5;
    const double theta5 = std::acos(c5);
    const double s5 = std::sin(theta5);
    double X = (s.r10 * c1 + s.r00 * s1) / s5;
    double Y = (s.r11 * c1 + s.r01 * s1) / s5;
    const double n = std::sqrt(X * X + Y * Y);
    X /= n;
    Y /= n;
    const AnglePair theta6 = antiSinCosPair(Y, X);
    const double S = s5 * s.r22 - c5 * (s.r20 * X + s.r21 * Y);
    const double C = X * s.r21 - Y * s.r20;
    const AnglePair theta234 = antiSinCosPair(S, C);
    solveElbow(s, cand, {theta5, s5, theta6.direct, S, C, theta234.direct}, tolerance);
    solveElbow(s, cand, {-theta5, -s5, theta6.opposite, -S, -C, theta234.opposite}, tolerance);
}

}  // namespace

int getRobotType() { return currentModel().type; }

void getDhPara(double& A3, double& A4, double& D1, double& D2, double& D5, double& D6, double* split) {
    const DhModel m = currentModel();
    A3 = m.A3;
    A4 = m.A4;
    D1 = m.D1;
    D2 = m.D2;
    D5 = m.D5;
    D6 = m.D6;
    if (split != nullptr) {
        D2 = m.D2 - m.D2Split;
        *split = m.D2Split;
    }
}

void setDhParaLen(movri_robot_type type, double A3, double A4, double D1, double D2, double D5, double D6,
                  double D2Split) {
    const float none[6] = {};
    setDhParaLenCorrected(type, A3, A4, D1, D2, D5, D6, D2Split, none, none);
}

void setDhParaLenCorrected(movri_robot_type type, double A3, double A4, double D1, double D2, double D5, double D6,
                           double D2Split, const float* a, const float* d) {
    DhModel m;
    m.type = static_cast<int>(type);
    m.A3 = A3;
    m.A4 = A4;
    m.D1 = D1;
    m.D2 = D2;
    m.D5 = D5;
    m.D6 = D6;
    m.D2Split = D2Split;
    applyCorrections(m, a, d);
    std::lock_guard<std::mutex> lock(g_modelMutex);
    g_model = m;
}

void modifyDhParaLen(const float* a, const float* d) {
    std::lock_guard<std::mutex> lock(g_modelMutex);
    applyCorrections(g_model, a, d);
}

double antiSinCos(double s, double c) {
    const bool snap = snapsToQuarterTurn(s, c);
    return quadrantAngle(s, c, snap ? 0.0 : std::atan(s / c), snap);
}

void computeFkPosition(const double* theta, double* pos) { chainPosition(ChainTrig(theta), currentModel(), pos); }

void ComputeFk_Nel(const double* theta, double* pos, double* R) {
    if (pos == nullptr || R == nullptr) {
        return;
    }
    const ChainTrig c(theta);
    chainPosition(c, currentModel(), pos);
    double S6, C6;
    kinematics_trig::sinCos(theta[5], &S6, &C6);
    const double v = c.S1 * c.S5 - c.C1 * c.C234 * c.C5;
    const double w = c.S1 * c.C234 * c.C5 + c.C1 * c.S5;
    R[0] = -C6 * v - c.C1 * c.S234 * S6;
    R[1] = c.C1 * c.S234 * C6 - S6 * v;
    R[2] = -c.S1 * c.C5 - c.C1 * c.C234 * c.S5;
    R[3] = c.S1 * c.S234 * S6 - C6 * w;
    R[4] = -S6 * w - C6 * c.S1 * c.S234;
    R[5] = c.S1 * c.C234 * c.S5 - c.C1 * c.C5;
    R[6] = -c.C234 * S6 - c.C5 * c.S234 * C6;
    R[7] = c.C234 * C6 - c.C5 * c.S234 * S6;
    R[8] = c.S5 * c.S234;
}

int ComputeIkLib(const double* ref, double* R, double* p, double (*solutions)[8]) {
    // A half turn about the base z axis brings the target into the frame the
    // closed-form solution is written in.
    for (int i = 0; i < 6; ++i) {
        R[i] = -R[i];
    }
    p[0] = -p[0];
    p[1] = -p[1];

    IkState s;
    s.r00 = R[0], s.r01 = R[1], s.r02 = R[2];
    s.r10 = R[3], s.r11 = R[4], s.r12 = R[5];
    s.r20 = R[6], s.r21 = R[7], s.r22 = R[8];
    s.px = p[0], s.py = p[1], s.pz = p[2];
    s.m = currentModel();
    s.solutions = solutions;
    const DhModel& m = s.m;

    const double x = s.px - m.D6 * s.r02;
    const double y = s.py - m.D6 * s.r12;
    const double rho = std::sqrt(x * x + y * y);
    if (rho < m.D2 - 0.0125) {
        return 0;
    }

    ShoulderCandidate cands[2];
    int candCount;
    const double phi = antiSinCos(x / rho, y / rho);
    const double k = m.D2 / rho;
    if (k > 0.9999999998) {
        cands[0].theta1 = phi > kPi ? phi - kTwoPi : phi;
        candCount = 1;
    } else {
        const double alpha = std::acos(k);
        const double plus = phi + alpha;
        const double minus = phi - alpha;
        cands[0].theta1 = plus > kPi ? plus - kTwoPi : plus;
        cands[1].theta1 = minus <= -kPi ? minus + kTwoPi : minus;
        candCount = 2;
    }

    bool anyRegular = false;
    for (int i = 0; i < candCount; ++i) {
        ShoulderCandidate& cand = cands[i];
        kinematics_trig::sinCos(cand.theta1, &cand.s1, &cand.c1);
        cand.c5 = s.r12 * cand.c1 + s.r02 * cand.s1;
        const double absC5 = std::fabs(cand.c5);
        if (absC5 > 1.0001) {
            cand.kind = ShoulderCandidate::None;
        } else if (absC5 > 0.99999994) {
            cand.kind = ShoulderCandidate::Singular;
            solveSingularWrist(s, cand, ref);
        } else {
            cand.kind = ShoulderCandidate::Regular;
            anyRegular = true;
            solveRegularWrist(s, cand, 1.0001);
        }
    }

    // Poses just beyond reach: the regular candidates once more with a looser
    // elbow tolerance; the caller's position check decides what survives.
    if (s.count == 0 && anyRegular) {
        for (int i = 0; i < candCount; ++i) {
            if (cands[i].kind == ShoulderCandidate::Regular) {
                solveRegularWrist(s, cands[i], 1.046);
            }
        }
    }
    return s.count;
}

void vectorCrossProduct(movri_robot_namespace::Pos& out, const movri_robot_namespace::Pos& a,
                        const movri_robot_namespace::Pos& b, bool normalise) {
    movri_robot_namespace::Pos r{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    if (normalise) {
        const double n = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
        r.x /= n;
        r.y /= n;
        r.z /= n;
    }
    out = r;
}

bool matrixMultiplication(double* out, const double* a, const double* b, unsigned rows, unsigned inner,
                          unsigned columns, bool clear, bool plain) {
    if (out == nullptr || a == nullptr || b == nullptr) {
        return false;
    }
    const size_t size = static_cast<size_t>(rows) * columns;
    std::unique_ptr<double[]> result(new (std::nothrow) double[size == 0 ? 1 : size]);
    if (!result) {
        return false;
    }
    for (unsigned i = 0; i < rows; ++i) {
        for (unsigned j = 0; j < columns; ++j) {
            double sum = clear ? 0.0 : out[i * columns + j];
            for (unsigned k = 0; k < inner; ++k) {
                const double aik = plain ? a[i * inner + k] : a[k * rows + i];
                sum += aik * b[k * columns + j];
            }
            result[i * columns + j] = sum;
        }
    }
    for (size_t i = 0; i < size; ++i) {
        out[i] = result[i];
    }
    return true;
}

bool positiveDefiniteMatrixInverse(double* m, int n) {
    if (m == nullptr || n <= 0) {
        return false;
    }
    const size_t size = static_cast<size_t>(n) * n;
    std::unique_ptr<double[]> work(new (std::nothrow) double[size]);
    if (!work) {
        return false;
    }
    for (size_t i = 0; i < size; ++i) {
        work[i] = m[i];
    }
    // In-place Gauss-Jordan on the scratch copy, so a failure leaves m as it was.
    for (int k = 0; k < n; ++k) {
        const double pivot = work[k * n + k];
        if (!std::isfinite(pivot) || 1.0 + std::fabs(pivot) == 1.0) {
            return false;
        }
        work[k * n + k] = 1.0;
        for (int j = 0; j < n; ++j) {
            work[k * n + j] /= pivot;
        }
        for (int i = 0; i < n; ++i) {
            if (i == k) {
                continue;
            }
            const double f = work[i * n + k];
            work[i * n + k] = 0.0;
            for (int j = 0; j < n; ++j) {
                work[i * n + j] -= f * work[k * n + j];
            }
        }
    }
    for (size_t i = 0; i < size; ++i) {
        if (!std::isfinite(work[i])) {
            return false;
        }
    }
    for (size_t i = 0; i < size; ++i) {
        m[i] = work[i];
    }
    return true;
}

}  // namespace verivovarov7::detail
