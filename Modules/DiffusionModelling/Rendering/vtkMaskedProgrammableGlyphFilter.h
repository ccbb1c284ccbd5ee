#ifndef vtkMaskedProgrammableGlyphFilter_h
#define vtkMaskedProgrammableGlyphFilter_h

#include "vornBaseGeometry.h"

#include <vtkProgrammableGlyphFilter.h>

class vtkDataSet;
class vtkMaskPoints;

/** A programmable glyph filter (the user's callback makes the glyph of each
 *  point) that first thins its input out to at most MaximumNumberOfPoints
 *  points, regularly or at random. Give the points through SetInput, not the
 *  base's input setters. A maximum of 0 or less with masking on, or an empty
 *  input, glyphs nothing.
 *
 *  Points that carry a rank (an unsigned 64-bit point-data array named
 *  RankArrayName) are masked by it: masking keeps the MaximumNumberOfPoints
 *  points of lowest rank (an earlier point before a later one of equal rank),
 *  in input order, whatever the random mode. A caller that ranks its points
 *  by something they keep (the voxel each one shows, say) gets the same
 *  choice wherever those points turn up in another input. */
class vtkMaskedProgrammableGlyphFilter : public vtkProgrammableGlyphFilter
{
public:
  static vtkMaskedProgrammableGlyphFilter *New();
  static constexpr const char *RankArrayName = "GlyphRank";
  vtkTypeMacro(vtkMaskedProgrammableGlyphFilter, vtkProgrammableGlyphFilter);
  void PrintSelf(ostream &os, vtkIndent indent) override;

  virtual void SetMaximumNumberOfPoints(int maximum);
  virtual int GetMaximumNumberOfPoints() { return this->MaximumNumberOfPoints; }

  /** The points to glyph; marks the filter modified. */
  virtual void SetInput(vtkDataSet *input);

  virtual void SetUseMaskPoints(int use);
  virtual int GetUseMaskPoints() { return this->UseMaskPoints; }

  /** Any non-zero mode thins out at random, 0 regularly. */
  void SetRandomMode(int mode);
  int GetRandomMode();

  /** The image geometry the glyph callback works in; held here for it. */
  vorn::BaseGeometry::Pointer Geometry;

protected:
  vtkMaskedProgrammableGlyphFilter();
  ~vtkMaskedProgrammableGlyphFilter() override;

  int RequestData(vtkInformation *request, vtkInformationVector **inputVector,
                  vtkInformationVector *outputVector) override;

  vtkMaskPoints *MaskPoints;
  int MaximumNumberOfPoints = 5000;
  int UseMaskPoints = 1;

private:
  vtkMaskedProgrammableGlyphFilter(const vtkMaskedProgrammableGlyphFilter &) = delete;
  void operator=(const vtkMaskedProgrammableGlyphFilter &) = delete;
};

#endif
