#ifndef vornParticle_h
#define vornParticle_h

#include <vnl/vnl_vector_fixed.h>

namespace vorn
{
  /** One line particle of global tractography: its centre in world mm, its
   *  unit direction and, for each of its two ends, the particle and end it is
   *  connected to. End 0 lies at pos - length/2 * dir, end 1 at
   *  pos + length/2 * dir. */
  struct Particle
  {
    using Vector = vnl_vector_fixed<float, 3>;

    Vector pos;
    Vector dir;
    int link[2] = {-1, -1};    // partner particle per end, -1 when free
    int linkEnd[2] = {0, 0};   // the partner's end
    int cell = -1;             // grid cell holding the particle
    int slot = -1;             // its place in that cell's list

    static float EndSign(int end) { return end == 0 ? -1.0f : 1.0f; }

    Vector EndPoint(int end, float halfLength) const { return pos + (EndSign(end) * halfLength) * dir; }

    /** The direction pointing out of the particle at that end. */
    Vector Outward(int end) const { return EndSign(end) * dir; }

    bool IsConnected() const { return link[0] >= 0 || link[1] >= 0; }
  };

  /** Squared distance and dot product without vnl's out-of-line loops (hot paths). */
  inline float Distance2(const Particle::Vector &a, const Particle::Vector &b)
  {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
  }

  inline float Dot(const Particle::Vector &a, const Particle::Vector &b)
  {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  }
} // namespace vorn

#endif
