#ifndef vornVectorImageVtkGlyphMapper3D_h
#define vornVectorImageVtkGlyphMapper3D_h

#include "vornImage.h"
#include "vornLocalStorageHandler.h"
#include "vornVtkMapper.h"

class vtkActor;
class vtkMaskedGlyph3D;
class vtkPolyDataMapper;

namespace vorn
{
  /** Draws a vector image in 3-D render windows: one arrow per voxel along
   *  its vector (point-data array "vector"; an unnamed array 0 is given that
   *  name), 1/255 of the vector's length long. One actor serves every render
   *  window; a window that needs a regeneration rebuilds the glyphs all show.
   *  The node's "LookupTable" colours them (made from the poly-data mapper's
   *  table when absent). Not created by the object factory: install it on a
   *  node yourself.
   *
   *  Every generation thins nothing out: masking and random mode off, at most
   *  512000 points, whatever the setters were given. */
  class VectorImageVtkGlyphMapper3D : public VtkMapper
  {
  public:
    vornClassMacro(VectorImageVtkGlyphMapper3D, VtkMapper);
    itkFactorylessNewMacro(Self);

    virtual void SetMaximumNumberOfPoints(unsigned int maximum);
    virtual unsigned int GetMaximumNumberOfPoints() const { return m_MaximumNumberOfPoints; }
    virtual void SetUseMaskPoints(bool use);
    virtual bool GetUseMaskPoints() const { return m_UseMaskPoints; }
    virtual void UseMaskPointsOn() { this->SetUseMaskPoints(true); }
    virtual void UseMaskPointsOff() { this->SetUseMaskPoints(false); }
    virtual void SetRandomMode(bool random);
    virtual bool GetRandomMode() const { return m_RandomMode; }
    virtual void RandomModeOn() { this->SetRandomMode(true); }
    virtual void RandomModeOff() { this->SetRandomMode(false); }

    /** The node's data as an image, or null. */
    Image *GetInput();

    vtkProp *GetVtkProp(BaseRenderer *renderer) override;
    void GenerateDataForRenderer(BaseRenderer *renderer) override;

    /** The glyph filter all render windows share (for tests). */
    vtkMaskedGlyph3D *GetGlyphFilter() const { return m_Glyph3D; }

  protected:
    VectorImageVtkGlyphMapper3D();
    ~VectorImageVtkGlyphMapper3D() override;

  private:
    LocalStorageHandler<Mapper::BaseLocalStorage> m_LocalStorageHandler;
    vtkMaskedGlyph3D *m_Glyph3D;
    vtkActor *m_Actor;
    vtkPolyDataMapper *m_PolyDataMapper;
    int m_GlyphType = 1; // 0 line, 1 arrow
    unsigned int m_MaximumNumberOfPoints = 5000;
    bool m_UseMaskPoints = true;
    bool m_RandomMode = true;
  };
} // namespace vorn

#endif
