#ifndef vornReconstructionAppTestFixtures_h
#define vornReconstructionAppTestFixtures_h

// Small inputs of the reconstruction and quantification app tests, built in
// code: DWIs synthesised from known tensors, tensor, SH and ODF images.

#include "vornDiffusionPropertyHelper.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"
#include "vornTestRunProgram.h"

#include "../../../DiffusionModelling/test/vornTensorFilterTestFixtures.h"

#include <itkDiffusionTensor3D.h>
#include <itkImage.h>
#include <itkVector.h>
#include <itkVectorImage.h>

#include <cmath>
#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    using tensors::Direction;
    using tensors::Tensor;

    using tensors::FibonacciDirections;

    /** Runs a program with a pseudo-terminal as its standard output and error
     *  (util-linux script): what a user at a terminal sees, both streams in
     *  out. */
    inline ProgramResult RunOnTerminal(const std::string &program, const std::vector<std::string> &arguments)
    {
      std::string command = "'" + program + "'";
      for (const std::string &argument : arguments)
        command += " '" + argument + "'";
      return RunProgram("/usr/bin/script", {"-qec", command, "/dev/null"});
    }

    /** A tensor with eigenvalues l1 along the unit axis a and l2 across it. */
    inline Tensor AxialTensor(const Direction &a, double l1, double l2)
    {
      Tensor t;
      int k = 0;
      for (unsigned int i = 0; i < 3; ++i)
        for (unsigned int j = i; j < 3; ++j)
          t[k++] = static_cast<float>(l2 * (i == j ? 1.0 : 0.0) + (l1 - l2) * a[i] * a[j]);
      return t;
    }

    /** One volume of a DWI: its b-value and unit direction (ignored for b 0). */
    struct Volume
    {
      double b;
      Direction direction;
    };

    /** The volumes of one b0 followed by every direction on each shell. */
    inline std::vector<Volume> Shells(const std::vector<double> &bValues, const std::vector<Direction> &directions)
    {
      std::vector<Volume> volumes{{0.0, Direction(0.0)}};
      for (double b : bValues)
        for (const Direction &d : directions)
          volumes.push_back({b, d});
      return volumes;
    }

    /** Saves a DWI (reference b-value the largest b) whose voxels along x hold
     *  the signal of the given tensors: S0 exp(-b g'Dg), rounded; a voxel of
     *  a per-voxel S0 of 0 is background. The path's extension picks the
     *  writer (".dwi" NRRD). */
    inline void WriteDwi(const std::string &path,
                         const std::vector<Tensor> &tensors,
                         const std::vector<Volume> &volumes,
                         double s0 = 1000.0)
    {
      double reference = 0.0;
      for (const Volume &v : volumes)
        reference = std::max(reference, v.b);
      auto gradients = DiffusionPropertyHelper::GradientDirectionsContainerType::New();
      for (const Volume &v : volumes)
        gradients->push_back(v.direction * std::sqrt(v.b / reference));

      using DwiType = itk::VectorImage<short, 3>;
      auto itkDwi = DwiType::New();
      itkDwi->SetRegions(DwiType::RegionType(DwiType::SizeType{{tensors.size(), 1, 1}}));
      itkDwi->SetNumberOfComponentsPerPixel(static_cast<unsigned int>(volumes.size()));
      itkDwi->Allocate();
      short *out = itkDwi->GetBufferPointer();
      for (const Tensor &t : tensors)
        for (const Volume &v : volumes)
        {
          *out++ = static_cast<short>(std::lround(s0 * std::exp(-v.b * tensors::Quadratic(t, v.direction))));
        }

      Image::Pointer dwi;
      CastToVornImage(itkDwi.GetPointer(), dwi);
      DiffusionPropertyHelper::SetGradientContainer(dwi, gradients);
      DiffusionPropertyHelper::SetReferenceBValue(dwi, static_cast<float>(reference));
      DiffusionPropertyHelper::InitializeImage(dwi);
      IOUtil::Save(dwi, path, false);
    }

    /** A model image (tensor, ODF, SH) along x from ITK pixels, saved to path. */
    template <class TModel, class TPixel>
    void WriteModelImage(const std::string &path, const std::vector<TPixel> &voxels)
    {
      using ItkType = itk::Image<TPixel, 3>;
      auto itkImage = ItkType::New();
      itkImage->SetRegions(typename ItkType::RegionType(typename ItkType::SizeType{{voxels.size(), 1, 1}}));
      itkImage->Allocate();
      std::copy(voxels.begin(), voxels.end(), itkImage->GetBufferPointer());
      typename TModel::Pointer model = TModel::New();
      Image::Pointer target = model.GetPointer();
      CastToVornImage(itkImage.GetPointer(), target);
      IOUtil::Save(model, path, false);
    }

  } // namespace testing
} // namespace vorn

#endif
