#ifndef vornTrackingHandlerTensor_h
#define vornTrackingHandlerTensor_h

#include "vornTrackingDataHandler.h"

#include <itkDiffusionTensor3D.h>
#include <itkImage.h>

#include <vector>

namespace vorn
{
  /** Deterministic tracking on one or more tensor images of one grid. Per
   *  step the tensor whose principal direction lies nearest to the last step
   *  (and whose FA reaches the cutoff) leads:
   *    v = f e1 + (1 - f) ((1 - g) v_in + g unit(D v_in))
   *  f = 1 is FACT, f = 0 with g = 1 TEND. The cutoff applies to the FA,
   *  computed from the tensors or taken from the given FA image. */
  class TrackingHandlerTensor : public TrackingDataHandler
  {
  public:
    using TensorImageType = itk::Image<itk::DiffusionTensor3D<float>, 3>;
    using FloatImageType = itk::Image<float, 3>;

    TrackingHandlerTensor();
    ~TrackingHandlerTensor() override;

    void AddTensorImage(TensorImageType::ConstPointer image);
    void ClearTensorImages();
    void SetFaImage(FloatImageType::ConstPointer image);

    DirectionType ProposeDirection(const PointType &point,
                                   const DirectionType &lastDirection,
                                   RandomGenerator &random) const override;

    std::pair<std::string, std::string> GetModelCode() const override;

  protected:
    void InitData() override;
    void UpdateFromParameters() override;

  private:
    /** Derived per voxel of each tensor image: principal direction, FA and the
     *  six tensor components (xx, xy, xz, yy, yz, zz). */
    struct TensorData
    {
      std::vector<float> e1;
      std::vector<float> fa;
      std::vector<float> tensor;
    };

    std::vector<TensorImageType::ConstPointer> m_TensorImages;
    FloatImageType::ConstPointer m_FaImage;
    TrackingImageGrid m_FaGrid;
    std::vector<TensorData> m_Data;
    float m_f = 1;
    float m_g = 0;
    float m_Cutoff = 0.1f;
    bool m_Interpolate = true;
  };
} // namespace vorn

#endif
