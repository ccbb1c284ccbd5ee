#ifndef vtkOdfSource_h
#define vtkOdfSource_h

#include "itkOrientationDistributionFunction.h"

#include <vtkLookupTable.h>
#include <vtkPolyDataAlgorithm.h>
#include <vtkSmartPointer.h>

/** The glyph of one ODF: the vertices of the ODF base mesh pushed out along
 *  their directions by the (normalised) values, radius
 *  value * Scale * AdditionalScale * 0.5, with one RGBA colour per vertex in
 *  the point-data array "ODF_COLORS". The polygons are the base mesh's own
 *  cell array, shared by every glyph.
 *
 *  Normalization: 0 "Min-Max", 1 "Maximum" (default), 2 "None" (radii raw,
 *  colours by value / maximum), 3 "Global Maximum" (as "Maximum"). Except
 *  for "None" an update writes the normalised values back into Odf. A zero
 *  divisor (a flat ODF in Min-Max, a maximum of 0) gives 0. */
class vtkOdfSource : public vtkPolyDataAlgorithm
{
public:
  using OdfType = itk::OrientationDistributionFunction<float, 252>;

  static vtkOdfSource *New();
  vtkTypeMacro(vtkOdfSource, vtkPolyDataAlgorithm);
  void PrintSelf(ostream &os, vtkIndent indent) override;

  vtkSetMacro(Scale, double);
  vtkGetMacro(Scale, double);
  vtkSetMacro(AdditionalScale, double);
  vtkGetMacro(AdditionalScale, double);
  vtkSetMacro(Normalization, int);
  vtkGetMacro(Normalization, int);

  /** Copies the 252 values and marks the source modified when one differs. */
  virtual void SetOdf(OdfType odf);
  /** The 252 values, the other members of the ODF type zeroed. */
  virtual OdfType GetOdf();

  vtkSetMacro(UseCustomColor, bool);
  vtkGetMacro(UseCustomColor, bool);

  /** Colour of every vertex with UseCustomColor, red, green, blue 0-255. */
  int Color[3] = {0, 0, 0};

protected:
  vtkOdfSource();
  ~vtkOdfSource() override;

  int RequestInformation(vtkInformation *, vtkInformationVector **, vtkInformationVector *) override;
  int RequestData(vtkInformation *, vtkInformationVector **, vtkInformationVector *) override;

  OdfType Odf;
  double Scale = 1.0;
  double AdditionalScale = 1.0;
  int Normalization = 1;
  bool UseCustomColor = false;
  vtkSmartPointer<vtkLookupTable> LookupTable;

private:
  vtkOdfSource(const vtkOdfSource &) = delete;
  void operator=(const vtkOdfSource &) = delete;
};

#endif
