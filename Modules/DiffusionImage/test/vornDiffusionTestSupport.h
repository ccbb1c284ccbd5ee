#ifndef vornDiffusionTestSupport_h
#define vornDiffusionTestSupport_h

// Small DWIs, direction tables and output capture for the tests of the
// diffusion data model.

#include "vornDiffusionPropertyTypes.h"
#include "vornImage.h"
#include "vornImageCast.h"
#include "vornTestCaptureStdout.h"
#include "vornTestCapturingLogBackend.h"

#include <itkVectorImage.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    /** Data that is not an image. */
    class NotAnImage : public BaseData
    {
    public:
      vornClassMacro(NotAnImage, BaseData);
      itkFactorylessNewMacro(Self);
    };

    inline GradientDirectionsContainerType::Pointer Directions(std::initializer_list<GradientDirectionType> list)
    {
      auto container = GradientDirectionsContainerType::New();
      for (const GradientDirectionType &g : list)
        container->push_back(g);
      return container;
    }

    inline MeasurementFrameType Identity()
    {
      MeasurementFrameType m;
      m.set_identity();
      return m;
    }

    /** A 3x3x3 toolkit image of vector pixels with `components` components,
     *  the given direction matrix and spacing; voxel values are their
     *  component index plus 10 x the voxel number. */
    template <typename TComponent = short>
    Image::Pointer VectorImage(unsigned int components,
                               const MeasurementFrameType &direction = Identity(),
                               const double (&spacing)[3] = {1, 1, 1},
                               unsigned int extent = 3)
    {
      using ItkImage = itk::VectorImage<TComponent, 3>;
      auto itkImage = ItkImage::New();
      typename ItkImage::SizeType size;
      size.Fill(extent);
      itkImage->SetRegions(size);
      itkImage->SetNumberOfComponentsPerPixel(components);
      itkImage->SetSpacing(spacing);
      typename ItkImage::DirectionType itkDirection;
      for (unsigned int i = 0; i < 3; ++i)
        for (unsigned int j = 0; j < 3; ++j)
          itkDirection[i][j] = direction(i, j);
      itkImage->SetDirection(itkDirection);
      itkImage->Allocate();
      TComponent *values = itkImage->GetBufferPointer();
      const std::size_t voxels = static_cast<std::size_t>(extent) * extent * extent;
      for (std::size_t v = 0; v < voxels; ++v)
        for (unsigned int c = 0; c < components; ++c)
          values[v * components + c] = static_cast<TComponent>(10 * v + c);
      Image::Pointer image;
      CastToVornImage(itkImage.GetPointer(), image);
      return image;
    }

    /** Rotation by `degrees` about axis 0 (x), 1 (y) or 2 (z), as a column
     *  matrix acting on column vectors. */
    inline MeasurementFrameType Rotation(unsigned int axis, double degrees)
    {
      const double a = degrees * 3.14159265358979323846 / 180.0;
      const unsigned int p = (axis + 1) % 3;
      const unsigned int q = (axis + 2) % 3;
      MeasurementFrameType m;
      m.set_identity();
      m(p, p) = std::cos(a);
      m(p, q) = -std::sin(a);
      m(q, p) = std::sin(a);
      m(q, q) = std::cos(a);
      return m;
    }

    /** What one call wrote to standard output and the log. */
    struct CapturedOutput
    {
      std::string stdoutText;
      std::vector<std::string> messages;
    };

    /** Runs `call` with its standard output and log records captured. */
    template <typename F>
    CapturedOutput Captured(F call)
    {
      CapturingLogBackend log;
      CaptureStdout out;
      call();
      CapturedOutput result;
      result.stdoutText = out.Stop();
      for (const LogMessage &record : log.Records())
        result.messages.push_back(record.message);
      return result;
    }
  } // namespace testing
} // namespace vorn

#endif
