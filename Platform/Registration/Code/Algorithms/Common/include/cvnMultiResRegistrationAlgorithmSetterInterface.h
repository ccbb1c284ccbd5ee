#ifndef cvnMultiResRegistrationAlgorithmSetterInterface_h
#define cvnMultiResRegistrationAlgorithmSetterInterface_h

namespace cvn
{
  namespace algorithm
  {
    namespace facet
    {
      /** Public level-count setter of a multi-resolution algorithm. */
      class MultiResRegistrationAlgorithmSetterInterface
      {
      public:
        virtual void setResolutionLevels(unsigned int levels) = 0;

        virtual ~MultiResRegistrationAlgorithmSetterInterface() = default;
      };
    } // namespace facet
  } // namespace algorithm
} // namespace cvn

#endif
