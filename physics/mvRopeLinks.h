// The tensions of a chain's links over one sub-step, taken implicitly: each taut link is a
// damped spring whose force is that of the stretch and stretching speed it will have at the end
// of the sub-step, once every link's pull has moved the points it joins. Solved for all links
// of a chain at once (a tridiagonal system along the chain), the step takes out energy for any
// masses, stiffness and step length: a light body on heavy nodes, light nodes on a stiff spring
// or a long sub-step neither ring nor run away, and a chain at rest hangs exactly where its
// springs balance its weight.
#pragma once

#include <vector>

#include "core/mvVector3.h"

// One link, from its near point (toward end A) to its far point (toward end B).
struct mvRopeLink {
    mvVector3 direction;    // unit vector from the near point to the far point
    double stretch = 0;     // length beyond the rest length
    double speed = 0;       // rate at which the length grows now
    double stiffness = 0;   // newtons per metre of stretch
    double damping = 0;     // newtons per metre per second of stretching speed
    double nearShare = 0;   // inverse mass of the near point along the link (0: it does not move)
    double farShare = 0;    // the same for the far point
    bool taut = false;      // a slack link pulls nothing
    double tension = 0;     // the answer: the pull along the link, never a push
};

class mvRopeTensions {
public:
    // Sets every link's tension for a sub-step of h seconds. A taut link that would push (its
    // ends closing faster than the spring holds them) goes slack and the rest are solved again.
    void solve(std::vector<mvRopeLink>& links, double h);

private:
    // The elimination's scratch, kept between sub-steps so that a step allocates nothing.
    std::vector<double> m_upper, m_right;
};
