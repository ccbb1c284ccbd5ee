#ifndef vornStatisticModel_h
#define vornStatisticModel_h

#include "vornBaseData.h"

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

namespace vorn
{
  /** A data object meant to carry a trained statistical model in a data
   *  node. It is kept abstract: the requested-region operations are left to
   *  a concrete model type, and it answers the base's class name. */
  class StatisticModel : public BaseData
  {
  public:
    using Self = StatisticModel;
    using Superclass = BaseData;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    void SetRequestedRegionToLargestPossibleRegion() override = 0;
    bool RequestedRegionIsOutsideOfTheBufferedRegion() override = 0;
    bool VerifyRequestedRegion() override = 0;
    void SetRequestedRegion(const itk::DataObject *data) override = 0;

    virtual void InitializeEmpty() {}

    cv::Ptr<cv::ml::StatModel> GetModel() const { return m_Model; }
    void SetModel(const cv::Ptr<cv::ml::StatModel> &model) { m_Model = model; }

  protected:
    StatisticModel();
    ~StatisticModel() override;

  private:
    cv::Ptr<cv::ml::StatModel> m_Model;
  };
} // namespace vorn

#endif
