#ifndef vtkMaskedGlyph3D_h
#define vtkMaskedGlyph3D_h

#include <vtkGlyph3D.h>

class vtkMaskPoints;

/** vtkGlyph3D that can first thin out its input points with vtkMaskPoints:
 *  with UseMaskPoints at most MaximumNumberOfPoints points get a glyph,
 *  taken at random (RandomMode) or regularly. */
class vtkMaskedGlyph3D : public vtkGlyph3D
{
public:
  vtkTypeMacro(vtkMaskedGlyph3D, vtkGlyph3D);
  void PrintSelf(ostream &os, vtkIndent indent) override;
  static vtkMaskedGlyph3D *New();

  void SetRandomMode(int mode);
  int GetRandomMode();

  vtkSetMacro(UseMaskPoints, vtkTypeBool);
  vtkGetMacro(UseMaskPoints, vtkTypeBool);
  vtkBooleanMacro(UseMaskPoints, vtkTypeBool);

  virtual void SetMaximumNumberOfPoints(vtkIdType maximumNumberOfPoints);
  vtkIdType GetMaximumNumberOfPoints();

protected:
  vtkMaskedGlyph3D();
  ~vtkMaskedGlyph3D() override;

  int RequestData(vtkInformation *request, vtkInformationVector **inputVector, vtkInformationVector *outputVector) override;

  vtkMaskPoints *MaskPoints;
  vtkTypeBool UseMaskPoints;

private:
  vtkMaskedGlyph3D(const vtkMaskedGlyph3D &) = delete;
  void operator=(const vtkMaskedGlyph3D &) = delete;
};

#endif
