#ifndef itkADCAverageFunctor_h
#define itkADCAverageFunctor_h

#include "itkDWIVoxelFunctor.h"

namespace itk
{
  /** S(b) = S0 exp(-b ADC) with ADC the mean of the per-shell log-ratio ADCs; the error is the root mean square of the residuals. */
  class ADCAverageFunctor : public DWIVoxelFunctor
  {
  public:
    using Self = ADCAverageFunctor;
    using Superclass = DWIVoxelFunctor;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(ADCAverageFunctor, DWIVoxelFunctor);

    void operator()(vnl_matrix<double> &newSignal, const vnl_matrix<double> &signal, const double &S0) override;

  protected:
    ADCAverageFunctor() = default;
    ~ADCAverageFunctor() override = default;
  };
} // namespace itk

#endif
