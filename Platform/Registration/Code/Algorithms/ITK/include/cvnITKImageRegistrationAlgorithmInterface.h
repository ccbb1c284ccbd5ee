#ifndef cvnITKImageRegistrationAlgorithmInterface_h
#define cvnITKImageRegistrationAlgorithmInterface_h

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** Marks an algorithm driven by an ITK image registration method of the
       *  given image and coordinate types. */
      template <class TMovingImage, class TTargetImage, class TMovingCoordRep, class TTargetCoordRep>
      class ITKImageRegistrationAlgorithmInterface
      {
      public:
        virtual ~ITKImageRegistrationAlgorithmInterface() = default;

      protected:
        ITKImageRegistrationAlgorithmInterface() = default;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
