#ifndef cvnIterativeAlgorithmBase_h
#define cvnIterativeAlgorithmBase_h

namespace cvn
{
  namespace algorithm
  {
    /** Iteration facet of an iterative algorithm. */
    class IterativeAlgorithmBase
    {
    public:
      using IterationCountType = unsigned long;

      virtual bool hasIterationCount() const = 0;
      /** The current iteration; 0 when the algorithm has no iteration count. */
      IterationCountType getCurrentIteration() const;
      virtual bool hasMaxIterationCount() const = 0;
      /** The maximum iteration count; 0 when the algorithm has none. */
      IterationCountType getMaxIterations() const;

      virtual ~IterativeAlgorithmBase();

    protected:
      IterativeAlgorithmBase();

      virtual IterationCountType doGetCurrentIteration() const = 0;
      virtual IterationCountType doGetMaxIterations() const = 0;

    private:
      IterativeAlgorithmBase(const IterativeAlgorithmBase &) = delete;
      void operator=(const IterativeAlgorithmBase &) = delete;
    };
  } // namespace algorithm
} // namespace cvn

#endif
