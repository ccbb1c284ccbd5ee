#ifndef cvnNoComponentInitializationPolicy_h
#define cvnNoComponentInitializationPolicy_h

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** Component initialization policy that initializes nothing. */
      class NoComponentInitializationPolicy
      {
      protected:
        NoComponentInitializationPolicy() = default;
        ~NoComponentInitializationPolicy() = default;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
