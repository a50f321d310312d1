#include "physics/mvRopeLinks.h"

#include <algorithm>

namespace {

// Solves that may each send a pushing link slack; what still pushes after them pulls nothing.
constexpr int SLACK_PASSES = 4;

} // namespace

// Link i's tension T after the sub-step is k (s + h u') + c u', with u' its stretching speed once
// every pull has acted: u' = u - h (near + far) T_i + h near (d_{i-1} . d_i) T_{i-1}
// + h far (d_i . d_{i+1}) T_{i+1}. With b = (k h + c) h each row reads
// (1 + b (near + far)) T_i - b near (d_{i-1} . d_i) T_{i-1} - b far (d_i . d_{i+1}) T_{i+1}
// = k s + (k h + c) u, diagonally dominant, so the elimination needs no pivoting.
void mvRopeTensions::solve(std::vector<mvRopeLink>& links, double h) {
    const size_t count = links.size();
    m_upper.resize(count);
    m_right.resize(count);
    for (int pass = 0; pass < SLACK_PASSES; ++pass) {
        double upper = 0, right = 0;
        for (size_t i = 0; i < count; ++i) {
            const mvRopeLink& link = links[i];
            double lower = 0, diagonal = 1, next = 0, value = 0;
            if (link.taut) {
                const double rate = link.stiffness * h + link.damping;
                const double b = rate * h;
                diagonal = 1 + b * (link.nearShare + link.farShare);
                if (i > 0) lower = -b * link.nearShare * double(links[i - 1].direction.dot(link.direction));
                if (i + 1 < count) next = -b * link.farShare * double(link.direction.dot(links[i + 1].direction));
                value = link.stiffness * link.stretch + rate * link.speed;
            }
            const double pivot = diagonal - lower * upper;
            upper = next / pivot;
            right = (value - lower * right) / pivot;
            m_upper[i] = upper;
            m_right[i] = right;
        }
        double after = 0;
        bool pushes = false;
        for (size_t i = count; i-- > 0;) {
            after = m_right[i] - m_upper[i] * after;
            links[i].tension = after;
            if (links[i].taut && after < 0) {
                links[i].taut = false;
                pushes = true;
            }
        }
        if (!pushes) break;
    }
    for (mvRopeLink& link : links) link.tension = link.taut && link.tension > 0 ? link.tension : 0;
}
