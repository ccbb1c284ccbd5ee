#ifndef vornConvert_h
#define vornConvert_h

#include "vornOdfImage.h"

#include <itkDiffusionTensor3D.h>
#include <itkImage.h>
#include <itkVector.h>

namespace vorn
{
  /** Conversions between the model images and the ITK images that filters
   *  consume. The caller owns every result. */
  namespace convert
  {
    using ItkOdfImageType = itk::Image<itk::Vector<float, 252>, 3>;
    using ItkTensorImageType = itk::Image<itk::DiffusionTensor3D<float>, 3>;

    /** The ODF of an SH image of order 2, 4, ..., 12 on the 252 directions, in
     *  the image's SH convention, with its geometry. Throws vorn::Exception
     *  "Input image is not a SH image!" (also for null) and "SH orders higher
     *  than 12 are not supported!" for any other order. With a voxel mask on
     *  the image's grid, only the voxels where it is non-zero are computed
     *  (the others are 0 and take no memory until written). */
    ItkOdfImageType::Pointer GetItkOdfFromShImage(itk::SmartPointer<Image> image,
                                                  const itk::Image<unsigned char, 3> *voxelMask = nullptr);

    /** A view on the ODF image's own voxels (no copy): writes through it
     *  change the image, which it keeps alive. Throws itk::ExceptionObject for
     *  null or another dimension or pixel type. */
    ItkOdfImageType::Pointer GetItkOdfFromOdfImage(itk::SmartPointer<Image> image);

    /** A view on the tensor image's own voxels, as GetItkOdfFromOdfImage. */
    ItkTensorImageType::Pointer GetItkTensorFromTensorImage(itk::SmartPointer<Image> image);

    /** The tensor ODFs (quadratic form, negatives cut, sum 1) of a tensor image. */
    ItkOdfImageType::Pointer GetItkOdfFromTensorImage(itk::SmartPointer<Image> image);

    /** GetItkOdfFromShImage as a new OdfImage that owns its voxels. */
    OdfImage::Pointer GetOdfFromShImage(itk::SmartPointer<Image> image);

    /** GetItkOdfFromTensorImage as a new OdfImage that owns its voxels. */
    OdfImage::Pointer GetOdfFromTensorImage(itk::SmartPointer<Image> image);
  } // namespace convert
} // namespace vorn

#endif
