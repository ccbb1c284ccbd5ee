/*
 * Runs IntersectBoxWithLine and vtkBox::IntersectWithLine on the same boxes and segments and
 * demands identical bits. DifferenceFromVtk does one comparison and returns an empty string or a
 * printable account of the mismatch. Three tests feed it: a table of named edge cases, a seeded
 * stream from RandomBoxLineCases, and every segment on a small grid. Only the table also states
 * whether the box should be hit; the other two rely on VTK's answer alone.
 */
#include "vornBoxLineIntersection.h"

#include <vtkBox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>

// IntersectBoxWithLine stands in for vtkBox::IntersectWithLine where a program
// must not load VTK; its results must be the same bits, for any input.
namespace
{
  const double Inf = std::numeric_limits<double>::infinity();
  const double NaN = std::numeric_limits<double>::quiet_NaN();

  // Builds a double from its bit pattern, which allows NaNs with a chosen payload. Copying the
  // bytes keeps the pattern and avoids the undefined behaviour of a pointer cast.
  double BitsToDouble(std::uint64_t bits)
  {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  // Everything one of the two routines reports for a segment, so that both can be filled, compared
  // and printed alike.
  struct BoxLineResult
  {
    int hit;
    double t1, t2, x1[3], x2[3];
    int plane1, plane2;
  };

  // The operator == would not do here: it calls 0.0 and -0.0 equal and a NaN unequal to itself.
  bool SameBits(double a, double b)
  {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }

  /** Empty when both give the same bits, else what they give. x1 and x2
   *  start out as a NaN no computation makes, so that what is left untouched
   *  is compared too; t1, t2 and the planes count only where the box is hit.
   *  Bit 0 of `points` asks for x1, bit 1 for x2 (the others get null). */
  std::string DifferenceFromVtk(const double bounds[6], const double p1[3], const double p2[3], int points = 3)
  {
    BoxLineResult ours, vtk;
    // Clearing the whole struct first gives t1, t2 and the planes defined values, so the report
    // can print them even where a routine did not set them.
    for (BoxLineResult *r : {&ours, &vtk})
    {
      *r = BoxLineResult{};
      for (int k = 0; k < 3; ++k)
        r->x1[k] = r->x2[k] = BitsToDouble(0x7ff4dead0000beefull);
    }
    // Both calls must get the same null pointers. A point that is not asked for keeps its filler
    // on both sides and so compares equal.
    ours.hit = vorn::imv::IntersectBoxWithLine(bounds,
                                               p1,
                                               p2,
                                               ours.t1,
                                               ours.t2,
                                               points & 1 ? ours.x1 : nullptr,
                                               points & 2 ? ours.x2 : nullptr,
                                               ours.plane1,
                                               ours.plane2);
    vtk.hit = vtkBox::IntersectWithLine(bounds,
                                        p1,
                                        p2,
                                        vtk.t1,
                                        vtk.t2,
                                        points & 1 ? vtk.x1 : nullptr,
                                        points & 2 ? vtk.x2 : nullptr,
                                        vtk.plane1,
                                        vtk.plane2);
    bool same = ours.hit == vtk.hit;
    // The points are compared on a miss as well, so writing to them where VTK does not, or the
    // reverse, counts as a difference.
    for (int k = 0; k < 3; ++k)
      same = same && SameBits(ours.x1[k], vtk.x1[k]) && SameBits(ours.x2[k], vtk.x2[k]);
    // The hit flags are known to agree once `same` holds, so testing VTK's flag covers both.
    if (same && vtk.hit)
      same = SameBits(ours.t1, vtk.t1) && SameBits(ours.t2, vtk.t2) && ours.plane1 == vtk.plane1 &&
             ours.plane2 == vtk.plane2;
    if (same)
      return {};
    std::ostringstream text;
    // Hexadecimal output shows finite values exactly, so a failing case can be copied into the
    // table of edge cases without losing a bit.
    text << std::hexfloat << "bounds";
    for (int k = 0; k < 6; ++k)
      text << ' ' << bounds[k];
    text << ", p1 " << p1[0] << ' ' << p1[1] << ' ' << p1[2] << ", p2 " << p2[0] << ' ' << p2[1] << ' ' << p2[2];
    for (const BoxLineResult *r : {&ours, &vtk})
    {
      text << (r == &ours ? "\n  ours: " : "\n  vtk:  ") << r->hit << ", t " << r->t1 << ' ' << r->t2 << ", planes "
           << r->plane1 << ' ' << r->plane2 << ", x1";
      for (double x : r->x1)
        text << ' ' << x;
      text << ", x2";
      for (double x : r->x2)
        text << ' ' << x;
    }
    return text.str();
  }

  /** Random boxes and segments, weighted towards the inputs where rounding,
   *  ties and special values decide: end points on, or one step beside,
   *  faces, edges and corners; floats widened to double, as the voxel walk
   *  passes them; quarter-voxel grids; flat, parallel and face-plane
   *  segments; huge, tiny, signed zero, infinite and NaN coordinates. */
  class RandomBoxLineCases
  {
  public:
    // The seed fixes the engine's sequence. The standard leaves the distributions' algorithms
    // open, so another standard library may turn the same seed into different cases.
    explicit RandomBoxLineCases(std::uint64_t seed) : m_Random(seed) {}

    void Next(double bounds[6], double p1[3], double p2[3])
    {
      // The count starts at 0, so the first call makes a box before the bounds are used.
      if (m_Segment++ % 4 == 0) // a few segments per box
        NextBox();
      std::copy(m_Bounds, m_Bounds + 6, bounds);
      for (int k = 0; k < 3; ++k)
      {
        p1[k] = Coordinate(bounds[2 * k], bounds[2 * k + 1]);
        p2[k] = Coordinate(bounds[2 * k], bounds[2 * k + 1]);
      }
      // What follows bends three in eight segments into a degenerate shape; the other five keep
      // their ends as drawn.
      const int axis = Int(0, 2);
      switch (Int(0, 7))
      {
      case 0: // a point
        std::copy(p1, p1 + 3, p2);
        break;
      case 1: // parallel to a face, or to an edge
        // One shared coordinate makes the segment parallel to a pair of faces; in half of these
        // cases a second one makes it parallel to an edge.
        p2[axis] = p1[axis];
        if (Int(0, 1))
          p2[(axis + 1) % 3] = p1[(axis + 1) % 3];
        break;
      case 2: // in a face plane
        // The bounds are stored as low, high per axis, so adding 0 or 1 picks the low or high
        // face.
        p1[axis] = p2[axis] = bounds[2 * axis + Int(0, 1)];
        break;
      default:
        break;
      }
    }

  private:
    // Both ends are included. Used as a condition, Int(0, 3) therefore holds three times in four,
    // and Int(0, 1) half the time.
    int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_Random); }
    double Real(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_Random); }

    double Special()
    {
      static const double values[] = {0.0,
                                      -0.0,
                                      Inf,
                                      -Inf,
                                      NaN,
                                      -NaN,
                                      BitsToDouble(0x7ff8000000000123ull),
                                      BitsToDouble(0xfff8000000000456ull),
                                      DBL_MAX,
                                      -DBL_MAX,
                                      DBL_MIN,
                                      -DBL_MIN,
                                      std::numeric_limits<double>::denorm_min(),
                                      -std::numeric_limits<double>::denorm_min(),
                                      1e300,
                                      -1e-300,
                                      1e154,
                                      FLT_MAX,
                                      0.5,
                                      -0.5,
                                      1.5};
      // Int includes its upper end, hence the count of values minus one.
      return values[Int(0, sizeof values / sizeof *values - 1)];
    }

    void NextBox()
    {
      // Kinds 0 to 2 are all voxels, which makes them half of the boxes.
      const int kind = Int(0, 5);
      for (int axis = 0; axis < 3; ++axis)
      {
        double &low = m_Bounds[2 * axis], &high = m_Bounds[2 * axis + 1];
        if (kind <= 2) // a voxel, k - 0.5 to k + 0.5
        {
          // Three in four voxels lie near the origin, the rest up to 1000000 * 2^25 away, about
          // 3.4e13. The product is taken in double, as int would overflow, and at that size
          // doubles still represent the halves added below exactly.
          const double k = Int(0, 3) ? Int(-3, 3) : Int(-1000000, 1000000) * double(1 << Int(0, 25));
          low = k - 0.5;
          high = k + 0.5;
        }
        else if (kind == 3) // any box, some flat or inverted
        {
          low = Real(-10, 10);
          // One axis in ten gets zero width, and one in twenty has its bounds swapped.
          high = Int(0, 9) ? low + Real(0, 5) : low;
          if (Int(0, 19) == 0)
            std::swap(low, high);
        }
        else if (kind == 4) // at any scale
        {
          // The scale runs from subnormal to near the top of the range. The high bound stays below
          // 3 * 2^1020 in size, so it does not overflow.
          const double scale = std::ldexp(1.0, Int(-1070, 1020));
          low = Real(-1, 1) * scale;
          high = low + Real(0, 2) * scale;
        }
        else // special values
        {
          low = Int(0, 2) ? Real(-2, 2) : Special();
          high = Int(0, 2) ? Real(-2, 2) : Special();
          // Inverted bounds are put in order three times in four. A NaN makes the comparison
          // false, so such a pair stays as drawn.
          if (Int(0, 3) && low > high)
            std::swap(low, high);
        }
      }
    }

    // Draws one coordinate of an end point relative to the box's extent on that axis, so that ends
    // land on, near, inside and outside the faces.
    double Coordinate(double low, double high)
    {
      const double middle = 0.5 * (low + high);
      // A flat, infinite or NaN extent falls back to 1 so that the offsets below keep a usable
      // size; fabs covers inverted boxes.
      const double width = high - low != 0 && std::isfinite(high - low) ? std::fabs(high - low) : 1.0;
      const double face = Int(0, 1) ? low : high;
      switch (Int(0, 9))
      {
      case 0:
      case 1:
        return float(Real(middle - 2 * width, middle + 2 * width));
      case 2:
        return Real(middle - 2 * width, middle + 2 * width);
      case 3:
        return face;
      case 4:
        // The closest double on either side of the face, where a single rounding decides between
        // hit and miss.
        return std::nextafter(face, Int(0, 1) ? Inf : -Inf);
      case 5:
        return float(face + width * Real(-1e-3, 1e-3));
      case 6:
        // Steps from one width below the low face to one above the high face: for 0.5 to 1.5 that
        // is -0.5 to 2.5 by 0.25, with steps 0 and 4 on the faces.
        return low + (high - low) * 0.25 * Int(-4, 8);
      case 7:
        return Special();
      case 8:
        return Real(-1e6, 1e6) * std::ldexp(1.0, Int(-1074, 1000));
      default:
        return middle;
      }
    }

    // Every draw advances this engine, so adding, removing or reordering a draw changes all the
    // cases after it.
    std::mt19937_64 m_Random;
    double m_Bounds[6] = {};
    long m_Segment = 0;
  };
} // namespace

TEST(IntersectBoxWithLine, MatchesVtkOnEdgeCases)
{
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double voxel[6] = {0.5, 1.5, -0.5, 0.5, 1.5, 2.5}; // the voxel (1, 0, 2)
  const double centred[6] = {-0.5, 0.5, -0.5, 0.5, -0.5, 0.5};
  const double flat[6] = {1, 1, -0.5, 0.5, 1.5, 2.5};
  const double inverted[6] = {1.5, 0.5, -0.5, 0.5, 1.5, 2.5};
  const double huge[6] = {-1e300, 1e300, -DBL_MAX, DBL_MAX, 0, 1};
  const double small[6] = {0, 4 * tiny, -tiny, tiny, 0, DBL_MIN};
  // Around 2^24 = 16777216 floats can no longer hold halves, so neither x face is a float and
  // float ends cannot lie on them.
  const double farOut[6] = {16777215.5, 16777216.5, -0.5, 0.5, 1.5, 2.5};
  const double infinite[6] = {-Inf, Inf, -Inf, Inf, -Inf, Inf};
  const double nanBound[6] = {NaN, 1.5, -0.5, 0.5, 1.5, 2.5};
  // The next double above 1.5. A segment at x = 1.5 lies in the face and hits, one at this x
  // misses.
  const double beyond = std::nextafter(1.5, 2.0);
  struct Case
  {
    const char *name;
    const double *bounds;
    double p1[3], p2[3];
    int hit;
  };
  // The last column is the expected hit. Past a corner, y is 0.4375 when x reaches 0.5, just
  // inside the face at 0.5; the segment that misses has y = 0.75 there. Every case with a NaN is
  // expected to count as a hit, and so is the inverted box.
  const Case cases[] = {
      {"through two faces", voxel, {0, 0, 2}, {2, 0.1, 2}, 1},
      {"from inside out", voxel, {1, 0, 2}, {1, 2, 2.2}, 1},
      {"from outside in", voxel, {-3, -1, 1}, {1.2, 0.1, 2.1}, 1},
      {"wholly inside", voxel, {0.75, 0.25, 2}, {1.25, -0.25, 2.25}, 1},
      {"beside the box", voxel, {2, 0, 2}, {3, 1, 2}, 0},
      {"past a corner", voxel, {0, 1, 2}, {2, -1.25, 2}, 1},
      {"misses a corner", voxel, {0, 0.25, 2}, {0.75, 1, 2}, 0},
      {"through a corner exactly", voxel, {0, 1, 2}, {1, 0, 2}, 1},
      {"through an edge exactly", voxel, {0, 1, 0}, {1, 0, 4}, 1},
      {"a point inside", voxel, {1, 0, 2}, {1, 0, 2}, 1},
      {"a point on a face", voxel, {1.5, 0, 2}, {1.5, 0, 2}, 1},
      {"a point on a corner", voxel, {0.5, 0.5, 2.5}, {0.5, 0.5, 2.5}, 1},
      {"a point outside", voxel, {2, 0, 2}, {2, 0, 2}, 0},
      {"ends on a face", voxel, {-1, 0, 2}, {0.5, 0, 2}, 1},
      {"starts on a face, leaves", voxel, {0.5, 0, 2}, {-1, 0, 2}, 1},
      {"starts on a face, enters", voxel, {0.5, 0, 2}, {3, 0, 2}, 1},
      {"along a face", voxel, {1.5, -1, 1}, {1.5, 2, 3}, 1},
      {"along an edge", voxel, {0.5, 0.5, 0}, {0.5, 0.5, 4}, 1},
      {"parallel, beside a face", voxel, {1.5000001, -1, 2}, {1.5000001, 2, 2}, 0},
      {"parallel, one step beyond a face", voxel, {beyond, -1, 2}, {beyond, 1, 2}, 0},
      {"floats beside faces", voxel, {0.49999997f, 0.1f, 2.3f}, {1.5000001f, -0.3f, 1.7f}, 1},
      {"negative zeros", centred, {-0.0, -0.0, -0.0}, {0.0, -1, 0.0}, 1},
      {"zero-width box", flat, {0, 0, 2}, {2, 0, 2}, 1},
      {"inverted box", inverted, {0, 0, 2}, {2, 0, 2}, 1},
      {"huge box and ends", huge, {-DBL_MAX, 1e308, 0.5}, {DBL_MAX, -1e308, 0.5}, 1},
      {"subnormal box and ends", small, {-tiny, 0, 0}, {8 * tiny, tiny, DBL_MIN}, 1},
      {"voxel far out, float ends", farOut, {16777215.f, 0, 2}, {16777218.f, 0.25, 2}, 1},
      {"infinite end", voxel, {1, 0, 2}, {Inf, 0, 2}, 1},
      {"infinite ends", voxel, {-Inf, 0, 2}, {Inf, 0, 2}, 1},
      {"infinite box", infinite, {1, 2, 3}, {-4, 5, -6}, 1},
      {"NaN coordinate", voxel, {NaN, 0, 2}, {1, 0, 2}, 1},
      {"NaNs at both ends", voxel, {1, NaN, 2}, {1, -NaN, 2}, 1},
      {"NaN and infinity", voxel, {-1, 0, NaN}, {3, 0, Inf}, 1},
      {"NaN bound", nanBound, {0, 0, 2}, {2, 0, 2}, 1},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    // Covers neither point, x1 only, x2 only and both.
    for (int points = 0; points < 4; ++points)
      EXPECT_EQ(DifferenceFromVtk(c.bounds, c.p1, c.p2, points), "") << "points " << points;
    double t1, t2;
    int plane1, plane2;
    // Checks the answer itself, not just agreement with VTK, so the table also documents what a
    // hit means.
    EXPECT_EQ(vorn::imv::IntersectBoxWithLine(c.bounds, c.p1, c.p2, t1, t2, nullptr, nullptr, plane1, plane2), c.hit);
  }
}

TEST(IntersectBoxWithLine, MatchesVtkOnRandomCases)
{
  RandomBoxLineCases random(20250611);
  long differences = 0;
  for (long i = 0; i < 250000; ++i)
  {
    double bounds[6], p1[3], p2[3];
    random.Next(bounds, p1, p2);
    // In each run of 16 cases the first three ask for no point, x1 only and x2 only; the other 13
    // ask for both.
    const std::string difference = DifferenceFromVtk(bounds, p1, p2, i % 16 < 3 ? i % 16 : 3);
    // The increment runs for every mismatch, but only the first five are printed; the check after
    // the loop still sees the full count.
    if (!difference.empty() && differences++ < 5)
      ADD_FAILURE() << "case " << i << ": " << difference;
  }
  EXPECT_EQ(differences, 0);
}

TEST(IntersectBoxWithLine, MatchesVtkOnAQuarterVoxelGrid)
{
  // Every pair of end points on a quarter-voxel grid over the voxel (0, 0, 0),
  // its faces and a quarter beyond: ends on faces, edges and corners, and
  // segments along them.
  const double bounds[6] = {-0.5, 0.5, -0.5, 0.5, -0.5, 0.5};
  // Seven values per axis make 343 points and 117649 ordered pairs, so each segment is also tried
  // in reverse.
  const int n = 7; // -0.75 to 0.75
  long differences = 0;
  for (int a = 0; a < n * n * n; ++a)
    for (int b = 0; b < n * n * n; ++b)
    {
      // The digits of a in base 7 are the steps along x, y and z: a = 10 gives steps 3, 1, 0 and
      // the point (0, -0.5, -0.75). Multiples of 0.25 are exact in binary, so ends meant for a
      // face lie exactly on it.
      const double p1[3] = {0.25 * (a % n) - 0.75, 0.25 * (a / n % n) - 0.75, 0.25 * (a / (n * n)) - 0.75};
      const double p2[3] = {0.25 * (b % n) - 0.75, 0.25 * (b / n % n) - 0.75, 0.25 * (b / (n * n)) - 0.75};
      const std::string difference = DifferenceFromVtk(bounds, p1, p2);
      if (!difference.empty() && differences++ < 5)
        ADD_FAILURE() << difference;
    }
  EXPECT_EQ(differences, 0);
}
