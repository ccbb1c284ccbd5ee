#ifndef vtkThickPlane_h
#define vtkThickPlane_h

#include <vtkImplicitFunction.h>

/** A slab: the plane through Origin with unit Normal, widened by Thickness
 *  to either side. The value is 0 inside the slab (a point on a face counts
 *  as inside and is counted in InsideCount) and the distance to the nearer
 *  face outside it, so a clip that keeps values <= 0 keeps the slab.
 *  SetPose is the setter to use: only it updates Distance. */
class vtkThickPlane : public vtkImplicitFunction
{
public:
  static vtkThickPlane *New();
  vtkTypeMacro(vtkThickPlane, vtkImplicitFunction);
  void PrintSelf(ostream &os, vtkIndent indent) override;

  /** Normal first, then a point of the middle plane. The normal is flipped
   *  when needed so that Distance (the plane's distance from the coordinate
   *  origin along the normal) is never negative. */
  virtual void SetPose(double nx, double ny, double nz, double ox, double oy, double oz);
  virtual void SetPose(const double normal[3], const double origin[3]);

  virtual double *GetNormal() { return this->Normal; }
  virtual void GetNormal(double normal[3]);
  virtual double *GetOrigin() { return this->Origin; }
  virtual void GetOrigin(double origin[3]);

  /** Stores |t|; does not mark the function modified. */
  virtual void SetThickness(double t);
  virtual double GetThickness() { return this->Thickness; }

  /** Set one vector; Distance stays until the next SetPose. A zero normal is
   *  ignored. */
  virtual void SetNormal(double x, double y, double z);
  virtual void SetNormal(const double normal[3]);
  virtual void SetOrigin(double x, double y, double z);
  virtual void SetOrigin(const double origin[3]);

  using vtkImplicitFunction::EvaluateFunction;
  double EvaluateFunction(double x[3]) override;
  void EvaluateFunction(vtkDataArray *input, vtkDataArray *output) override;
  double EvaluateFunction(double x, double y, double z) override;
  void EvaluateGradient(double x[3], double g[3]) override;

  /** Evaluations that fell inside the slab since the user last reset it. */
  int InsideCount = 0;

protected:
  vtkThickPlane();
  ~vtkThickPlane() override = default;

  double Normal[3];
  double Origin[3];
  double Thickness = 0.0;
  double Distance = 0.0;

private:
  vtkThickPlane(const vtkThickPlane &) = delete;
  void operator=(const vtkThickPlane &) = delete;
};

#endif
