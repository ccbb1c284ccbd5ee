#ifndef itkADCFitFunctor_h
#define itkADCFitFunctor_h

#include "itkDWIVoxelFunctor.h"
#include "itkShellLeastSquaresFunction.h"

namespace itk
{
  /** S(b) = S0 exp(-b ADC), ADC fitted by Levenberg-Marquardt from 0. Writes one line per row to standard output: ADC, S0, error, then the row's signals. */
  class ADCFitFunctor : public DWIVoxelFunctor
  {
  public:
    using Self = ADCFitFunctor;
    using Superclass = DWIVoxelFunctor;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(ADCFitFunctor, DWIVoxelFunctor);

    class lestSquaresFunction : public ShellLeastSquaresFunction<lestSquaresFunction, 1>
    {
    public:
      using ShellLeastSquaresFunction::ShellLeastSquaresFunction;
      /** x = (ADC) */
      static double Model(double b, const vnl_vector<double> &x, double S0) { return S0 * std::exp(-b * x[0]); }
    };

    void operator()(vnl_matrix<double> &newSignal, const vnl_matrix<double> &signal, const double &S0) override;

  protected:
    ADCFitFunctor() = default;
    ~ADCFitFunctor() override = default;
  };
} // namespace itk

#endif
