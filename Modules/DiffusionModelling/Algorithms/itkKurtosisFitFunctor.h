/*
 * Supplies the curve and the entry point of a kurtosis signal fit: operator() hands the start
 * values and b-values to FitRows, which the nested class inherits alongside its own Model.
 */
#ifndef itkKurtosisFitFunctor_h
#define itkKurtosisFitFunctor_h

#include "itkDWIVoxelFunctor.h"
#include "itkShellLeastSquaresFunction.h"

namespace itk
{
  /** S(b) = S0 exp(b^2 D^2 K / 6 - b D), (D, K) fitted by Levenberg-Marquardt from (0, 0.8). */
  class KurtosisFitFunctor : public DWIVoxelFunctor
  {
  public:
    using Self = KurtosisFitFunctor;
    using Superclass = DWIVoxelFunctor;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(KurtosisFitFunctor, DWIVoxelFunctor);

    class lestSquaresFunction : public ShellLeastSquaresFunction<lestSquaresFunction, 2>
    {
    public:
      using ShellLeastSquaresFunction::ShellLeastSquaresFunction;
      /** x = (D, K) */
      static double Model(double b, const vnl_vector<double> &x, double S0)
      {
        // K acts only through D squared, so at D = 0 the result is S0 whatever K is. With b =
        // 1000, D = 0.001 and K = 1 the exponent is 1/6 - 1, giving about 0.435 S0.
        return S0 * std::exp(b * b * x[0] * x[0] * x[1] * 0.16666666666666666 - b * x[0]);
      }
    };

    void operator()(vnl_matrix<double> &newSignal, const vnl_matrix<double> &signal, const double &S0) override;

  protected:
    KurtosisFitFunctor() = default;
    ~KurtosisFitFunctor() override = default;
  };
} // namespace itk

#endif
