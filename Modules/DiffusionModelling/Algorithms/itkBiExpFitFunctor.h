/*
 * Describes signal decay over b as a weighted sum of two exponentials, with the formula in the
 * nested class and the fit started by operator().
 */
#ifndef itkBiExpFitFunctor_h
#define itkBiExpFitFunctor_h

#include "itkDWIVoxelFunctor.h"
#include "itkShellLeastSquaresFunction.h"

namespace itk
{
  /** S(b) = S0 (f exp(-b D1) + (1 - f) exp(-b D2)), (D1, D2, f) fitted by Levenberg-Marquardt from (0, 0.009, 0.7). */
  class BiExpFitFunctor : public DWIVoxelFunctor
  {
  public:
    using Self = BiExpFitFunctor;
    using Superclass = DWIVoxelFunctor;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(BiExpFitFunctor, DWIVoxelFunctor);

    // Passing itself to the base lets the base reach Model without a virtual call; 3 is the length
    // of x.
    class lestSquaresFunction : public ShellLeastSquaresFunction<lestSquaresFunction, 3>
    {
    public:
      using ShellLeastSquaresFunction::ShellLeastSquaresFunction;
      /** x = (D1, D2, f) */
      static double Model(double b, const vnl_vector<double> &x, double S0)
      {
        // The weights sum to 1, so b = 0 gives S0. From the start values, S0 = 1000 and b = 1000
        // give about 700.
        return S0 * (x[2] * std::exp(-b * x[0]) + (1.0 - x[2]) * std::exp(-b * x[1]));
      }
    };

    void operator()(vnl_matrix<double> &newSignal, const vnl_matrix<double> &signal, const double &S0) override;

  protected:
    BiExpFitFunctor() = default;
    ~BiExpFitFunctor() override = default;
  };
} // namespace itk

#endif
