/*
 * Keeps an ellipse's control points consistent: SetControlPoint shifts the other points along with
 * the centre before the base class stores the new one, and adjusts point 2 afterwards when the
 * circle rule is on.
 */
#include "vornPlanarEllipse.h"

#include <cmath>

void vorn::PlanarEllipse::SetTreatAsCircle(bool treatAsCircle)
{
  if (m_TreatAsCircle == treatAsCircle)
    return;
  m_TreatAsCircle = treatAsCircle;
  this->Modified();
}

void vorn::PlanarEllipse::SetControlPoint(unsigned int index, const Point2D &point, bool createIfMissing)
{
  const unsigned int count = this->GetNumberOfControlPoints();
  if (index == 0 && count > 1)
  {
    // The whole ellipse follows its centre.
    const Point2D centre = this->GetControlPoint(0);
    for (unsigned int i = 1; i < count; ++i)
    {
      Point2D p = this->GetControlPoint(i);
      p[0] += point[0] - centre[0];
      p[1] += point[1] - centre[1];
      this->StoreControlPoint(i, p);
    }
  }
  // Overwrites the old centre, which the shift above needs, so it has to come after it.
  Superclass::SetControlPoint(index, point, createIfMissing);

  if (index == 1 && m_TreatAsCircle && this->GetNumberOfControlPoints() > 2)
  {
    const Point2D centre = this->GetControlPoint(0);
    const double radius = point.EuclideanDistanceTo(centre);
    Point2D rim = this->GetControlPoint(2);
    double dx = rim[0] - centre[0];
    double dy = rim[1] - centre[1];
    double length = std::sqrt(dx * dx + dy * dy);
    // Without a direction of its own, point 2 takes axis 1 turned by 90 degrees: (3, 0) gives (0,
    // 3). With a zero radius as well, it stays where it is.
    if (length == 0.0)
    {
      dx = -(point[1] - centre[1]);
      dy = point[0] - centre[0];
      length = radius;
    }
    if (length > 0.0)
    {
      rim[0] = centre[0] + radius * dx / length;
      rim[1] = centre[1] + radius * dy / length;
      this->StoreControlPoint(2, rim);
    }
  }
}
