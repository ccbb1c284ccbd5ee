#ifndef itkDWIVoxelFunctor_h
#define itkDWIVoxelFunctor_h

#include <itkObject.h>
#include <vnl/vnl_matrix.h>
#include <vnl/vnl_vector.h>

namespace itk
{
  /** Turns the signals of one voxel, measured on several b-value shells, into
   *  a predicted signal at one target b-value with an error value per
   *  direction. */
  class DWIVoxelFunctor : public Object
  {
  public:
    using Self = DWIVoxelFunctor;
    using Superclass = Object;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkTypeMacro(DWIVoxelFunctor, Object);

    /** signal: n directions x m shells, column j measured at shell b-value j;
     *  S0: the voxel's mean unweighted signal. Writes newSignal(i, 0), the
     *  prediction at the target b-value, and newSignal(i, 1), the error, for
     *  every row i; newSignal must have at least n rows and 2 columns. */
    virtual void operator()(vnl_matrix<double> &newSignal, const vnl_matrix<double> &signal, const double &S0) = 0;

    /** Settings, assigned directly by the caller before use. b-value at which the new signal is predicted. */
    double m_TargetBValue = 0.0;
    /** b-value of each signal column (the weighted shells, in the caller's order). */
    vnl_vector<double> m_ShellBValues;

  protected:
    DWIVoxelFunctor() = default;
    ~DWIVoxelFunctor() override = default;

    /** Throws itk::ExceptionObject unless newSignal has room for every row,
     *  there is at least one shell and there is one b-value per shell. */
    void CheckSizes(const vnl_matrix<double> &newSignal, const vnl_matrix<double> &signal) const;
  };
} // namespace itk

#endif
