#pragma once

// The simulated arm's own pose records and quaternion helpers. The arm keeps
// its poses in these, not in the client library's records, so that nothing
// the arm computes depends on the code it is there to test.
// Units: m, rad; quaternions are unit quaternions in the order w, x, y, z.

namespace robot_sim {

struct SimPos {
    double x = 0.0, y = 0.0, z = 0.0;
};

struct SimOri {
    double w = 1.0, x = 0.0, y = 0.0, z = 0.0;
};

// A flange pose with the joint angles that reach it.
struct SimWaypoint {
    SimPos cartPos;
    SimOri orientation;
    double jointpos[6] = {0, 0, 0, 0, 0, 0};
};

// (1, 0, 0, 0) for a quaternion of (almost) no length.
SimOri normalised(const SimOri& q);
// Hamilton product a * b.
SimOri multiply(const SimOri& a, const SimOri& b);
// A turn by `angle` about `axis` (any length; no turn for a zero axis).
SimOri axisAngle(const double* axis, double angle);
// Shortest-arc interpolation between unit quaternions, s in [0, 1].
SimOri slerp(const SimOri& a, const SimOri& b, double s);
// Rotation angle between two unit quaternions, rad in [0, pi].
double rotationAngle(const SimOri& a, const SimOri& b);
// Row-major rotation matrix of a quaternion (normalised first).
void rotationMatrix(const SimOri& q, double* R);
// Unit quaternion of a row-major rotation matrix.
SimOri quaternionOf(const double* R);
double distance(const SimPos& a, const SimPos& b);

}  // namespace robot_sim
