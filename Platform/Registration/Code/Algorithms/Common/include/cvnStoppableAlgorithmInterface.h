#ifndef cvnStoppableAlgorithmInterface_h
#define cvnStoppableAlgorithmInterface_h

namespace cvn
{
  namespace algorithm
  {
    namespace facet
    {
      /** Algorithms that can be stopped from another thread. */
      class StoppableAlgorithmInterface
      {
      public:
        /** True when the algorithm is stopped, stopping or past optimization. */
        virtual bool stopAlgorithm() = 0;
        virtual bool isStoppable() const = 0;

        virtual ~StoppableAlgorithmInterface() = default;
      };
    } // namespace facet
  } // namespace algorithm
} // namespace cvn

#endif
