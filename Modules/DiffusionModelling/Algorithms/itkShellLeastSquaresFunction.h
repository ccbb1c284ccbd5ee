#ifndef itkShellLeastSquaresFunction_h
#define itkShellLeastSquaresFunction_h

#include <vnl/algo/vnl_levenberg_marquardt.h>
#include <vnl/vnl_least_squares_function.h>
#include <vnl/vnl_matrix.h>
#include <vnl/vnl_vector.h>

#include <cmath>

namespace itk
{
  /** The residuals |signal_j - model(b_j; x)| of one direction's signals over
   *  the shells, for a signal model TDerived::Model(b, x, S0) with NParameters
   *  parameters. The fit functors nest their own function built on it. */
  template <class TDerived, unsigned int NParameters>
  class ShellLeastSquaresFunction : public vnl_least_squares_function
  {
  public:
    explicit ShellLeastSquaresFunction(const vnl_vector<double> &bValues)
      : vnl_least_squares_function(NParameters, bValues.size(), no_gradient), m_BValues(bValues)
    {
    }

    void SetRow(const vnl_vector<double> &measurements, double S0)
    {
      m_Measurements = measurements;
      m_S0 = S0;
    }

    void f(const vnl_vector<double> &x, vnl_vector<double> &fx) override
    {
      for (unsigned int j = 0; j < m_Measurements.size(); ++j)
        fx[j] = std::fabs(m_Measurements[j] - TDerived::Model(m_BValues[j], x, m_S0));
    }

    /** Fits every row from the same start values with one minimiser
     *  (at most 1000 evaluations, f tolerance 1e-10) and writes the model at
     *  targetBValue and the final error. rowDone(i, x, error) follows each row.
     *  The caller has checked the sizes. */
    template <class TRowDone>
    static void FitRows(vnl_matrix<double> &newSignal,
                        const vnl_matrix<double> &signal,
                        double S0,
                        const vnl_vector<double> &bValues,
                        double targetBValue,
                        const vnl_vector<double> &start,
                        TRowDone rowDone)
    {
      TDerived function(bValues);
      vnl_levenberg_marquardt minimiser(function);
      minimiser.set_max_function_evals(1000);
      minimiser.set_f_tolerance(1e-10);
      for (unsigned int i = 0; i < signal.rows(); ++i)
      {
        function.SetRow(signal.get_row(i), S0);
        vnl_vector<double> x = start;
        minimiser.minimize_without_gradient(x);
        newSignal(i, 0) = TDerived::Model(targetBValue, x, S0);
        newSignal(i, 1) = minimiser.get_end_error();
        rowDone(i, x, minimiser.get_end_error());
      }
    }

  private:
    vnl_vector<double> m_Measurements;
    vnl_vector<double> m_BValues;
    double m_S0 = 0.0;
  };
} // namespace itk

#endif
