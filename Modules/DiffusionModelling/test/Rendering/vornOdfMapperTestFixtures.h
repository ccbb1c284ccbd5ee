#ifndef vornOdfMapperTestFixtures_h
#define vornOdfMapperTestFixtures_h

// Model images on a grid of any size, filled per voxel, and a 2-D renderer
// that shows their middle slice without being drawn.

#include "../vornModelImageTestFixtures.h"
#include "vornBaseRenderer.h"
#include "vornDataNode.h"
#include "vornSliceNavigationController.h"

#include <itkDiffusionTensor3D.h>
#include <itkImage.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkVector.h>

#include <array>
#include <functional>

namespace vorn
{
  namespace testing
  {
    namespace odf
    {
      using Size = std::array<unsigned int, 3>;
      using Spacing = std::array<double, 3>;

      template <class TPixel>
      using Fill = std::function<TPixel(const itk::Index<3> &)>;

      /** A model image of class TModel, voxels from fill (index -> pixel),
       *  origin (1, 2, 3) and identity direction unless given. */
      template <class TModel, class TPixel>
      typename TModel::Pointer Model(const Size &size,
                                     const Spacing &spacing,
                                     const Fill<TPixel> &fill,
                                     const itk::Matrix<double, 3, 3> *direction = nullptr)
      {
        using ItkImage = itk::Image<TPixel, 3>;
        auto image = ItkImage::New();
        image->SetRegions(typename ItkImage::RegionType(typename ItkImage::SizeType{{size[0], size[1], size[2]}}));
        image->SetSpacing(spacing.data());
        const double origin[3] = {1, 2, 3};
        image->SetOrigin(origin);
        if (direction != nullptr)
          image->SetDirection(*direction);
        image->Allocate();
        for (itk::ImageRegionIteratorWithIndex<ItkImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd();
             ++it)
          it.Set(fill(it.GetIndex()));
        return models::ModelFrom<TModel>(image.GetPointer());
      }

      using Tensor = itk::DiffusionTensor3D<float>;

      inline Tensor MakeTensor(float xx, float xy, float xz, float yy, float yz, float zz)
      {
        Tensor t;
        t[0] = xx, t[1] = xy, t[2] = xz, t[3] = yy, t[4] = yz, t[5] = zz;
        return t;
      }

      template <unsigned int N>
      itk::Vector<float, N> Values(const std::function<float(unsigned int)> &value)
      {
        itk::Vector<float, N> v;
        for (unsigned int i = 0; i < N; ++i)
          v[i] = value(i);
        return v;
      }

      /** A renderer of that name (view index by name) sliced through the
       *  image's middle along z (or the given direction), fitted to the plane. */
      inline BaseRenderer::Pointer ViewOf(const BaseData *data,
                                          const char *name = "stdmulti.widget0",
                                          AnatomicalPlane plane = AnatomicalPlane::Axial)
      {
        BaseRenderer::Pointer renderer = BaseRenderer::New(name);
        SliceNavigationController *navigation = renderer->GetSliceNavigationController();
        navigation->SetDefaultViewDirection(plane);
        navigation->SetInputWorldTimeGeometry(data->GetTimeGeometry());
        navigation->Update();
        navigation->GetStepper()->SetPos(navigation->GetStepper()->GetSteps() / 2);
        renderer->ResetCamera();
        return renderer;
      }

      /** A node holding the data, with the ODF mapper's defaults. (The image
       *  mapper's defaults, which the node gets first, need a colour image: an
       *  SH image of an unsupported order has none, and the node keeps the
       *  data all the same.) */
      template <class TMapper>
      DataNode::Pointer NodeOf(BaseData *data)
      {
        DataNode::Pointer node = DataNode::New();
        try
        {
          node->SetData(data);
        }
        catch (const itk::ExceptionObject &)
        {
        }
        TMapper::SetDefaultProperties(node);
        return node;
      }
    } // namespace odf
  } // namespace testing
} // namespace vorn

#endif
