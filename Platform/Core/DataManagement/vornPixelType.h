#ifndef vornPixelType_h
#define vornPixelType_h

#include <itkCommonEnums.h>

#include <cstddef>
#include <type_traits>
#include <string>

namespace itk
{
  // Pixel types that MakePixelType knows; declared here so that this header
  // stays light. Their own headers complete them where they are used.
  template <typename T, unsigned int N>
  class Vector;
  template <typename T, unsigned int N>
  class CovariantVector;
  template <typename T>
  class RGBPixel;
  template <typename T>
  class RGBAPixel;
  template <typename T>
  class DiffusionTensor3D;
  template <typename T, unsigned int N>
  class SymmetricSecondRankTensor;
  template <typename T>
  class VariableLengthVector;
} // namespace itk

namespace vorn
{
  /** What one pixel of an image channel is: the component type and the kind of
   *  pixel in ITK's codes, the size of one component and the number of
   *  components, plus two names for messages. A plain value. */
  class PixelType
  {
  public:
    using ItkIOComponentType = itk::CommonEnums::IOComponent;
    using ItkIOPixelType = itk::CommonEnums::IOPixel;

    /** An unknown type with no components (the type of an uninitialised image). */
    PixelType() = default;

    PixelType(ItkIOComponentType componentType,
              ItkIOPixelType pixelType,
              std::size_t bytesPerComponent,
              std::size_t numberOfComponents,
              const std::string &componentTypeName,
              const std::string &pixelTypeName);

    ItkIOComponentType GetComponentType() const { return m_ComponentType; }
    /** The kind of pixel: scalar, vector, RGBA, diffusion tensor ... */
    ItkIOPixelType GetPixelType() const { return m_PixelType; }
    std::size_t GetNumberOfComponents() const { return m_NumberOfComponents; }
    std::size_t GetBytesPerComponent() const { return m_BytesPerComponent; }
    /** Bytes of one whole pixel. */
    std::size_t GetSize() const { return m_BytesPerComponent * m_NumberOfComponents; }

    /** ITK's name of the component type, for example "short" or "unsigned_char". */
    std::string GetComponentTypeAsString() const { return m_ComponentTypeName; }

    /** The pixel type name given at construction or, when that is empty, the
     *  kind and component type, for example "scalar (float)" or
     *  "vector (short), 65 components". Used in messages only. */
    std::string GetPixelTypeAsString() const;

    /** Same component type, kind, component size and number of components. */
    bool operator==(const PixelType &other) const;
    bool operator!=(const PixelType &other) const { return !(*this == other); }

  private:
    ItkIOComponentType m_ComponentType = ItkIOComponentType::UNKNOWNCOMPONENTTYPE;
    ItkIOPixelType m_PixelType = ItkIOPixelType::UNKNOWNPIXELTYPE;
    std::size_t m_BytesPerComponent = 0;
    std::size_t m_NumberOfComponents = 0;
    std::string m_ComponentTypeName;
    std::string m_PixelTypeName;
  };

  /** ITK's text for a component type ("short", "unsigned_char", "float" ...). */
  std::string ComponentTypeAsString(PixelType::ItkIOComponentType componentType);

  /** The component code of a scalar C++ type. */
  template <typename T>
  constexpr PixelType::ItkIOComponentType ComponentTypeOf()
  {
    using C = PixelType::ItkIOComponentType;
    if constexpr (std::is_same_v<T, unsigned char>)
      return C::UCHAR;
    else if constexpr (std::is_same_v<T, char>)
      return std::is_signed_v<char> ? C::CHAR : C::UCHAR;
    else if constexpr (std::is_same_v<T, signed char>)
      return C::CHAR;
    else if constexpr (std::is_same_v<T, unsigned short>)
      return C::USHORT;
    else if constexpr (std::is_same_v<T, short>)
      return C::SHORT;
    else if constexpr (std::is_same_v<T, unsigned int>)
      return C::UINT;
    else if constexpr (std::is_same_v<T, int>)
      return C::INT;
    else if constexpr (std::is_same_v<T, unsigned long>)
      return C::ULONG;
    else if constexpr (std::is_same_v<T, long>)
      return C::LONG;
    else if constexpr (std::is_same_v<T, unsigned long long>)
      return C::ULONGLONG;
    else if constexpr (std::is_same_v<T, long long>)
      return C::LONGLONG;
    else if constexpr (std::is_same_v<T, float>)
      return C::FLOAT;
    else if constexpr (std::is_same_v<T, double>)
      return C::DOUBLE;
    else
      return C::UNKNOWNCOMPONENTTYPE;
  }

  /** Kind, component type and fixed component count of an ITK pixel type.
   *  FixedComponents is 0 for pixels whose length is set per image
   *  (itk::VariableLengthVector, the pixel of itk::VectorImage). */
  template <typename TPixel>
  struct PixelTypeTraits
  {
    using ComponentType = TPixel;
    static constexpr PixelType::ItkIOPixelType Kind = PixelType::ItkIOPixelType::SCALAR;
    static constexpr std::size_t FixedComponents = 1;
  };

  template <typename T, unsigned int N>
  struct PixelTypeTraits<itk::Vector<T, N>>
  {
    using ComponentType = T;
    static constexpr PixelType::ItkIOPixelType Kind = PixelType::ItkIOPixelType::VECTOR;
    static constexpr std::size_t FixedComponents = N;
  };

  template <typename T, unsigned int N>
  struct PixelTypeTraits<itk::CovariantVector<T, N>>
  {
    using ComponentType = T;
    static constexpr PixelType::ItkIOPixelType Kind = PixelType::ItkIOPixelType::COVARIANTVECTOR;
    static constexpr std::size_t FixedComponents = N;
  };

  template <typename T>
  struct PixelTypeTraits<itk::RGBPixel<T>>
  {
    using ComponentType = T;
    static constexpr PixelType::ItkIOPixelType Kind = PixelType::ItkIOPixelType::RGB;
    static constexpr std::size_t FixedComponents = 3;
  };

  template <typename T>
  struct PixelTypeTraits<itk::RGBAPixel<T>>
  {
    using ComponentType = T;
    static constexpr PixelType::ItkIOPixelType Kind = PixelType::ItkIOPixelType::RGBA;
    static constexpr std::size_t FixedComponents = 4;
  };

  template <typename T>
  struct PixelTypeTraits<itk::DiffusionTensor3D<T>>
  {
    using ComponentType = T;
    static constexpr PixelType::ItkIOPixelType Kind = PixelType::ItkIOPixelType::DIFFUSIONTENSOR3D;
    static constexpr std::size_t FixedComponents = 6;
  };

  template <typename T, unsigned int N>
  struct PixelTypeTraits<itk::SymmetricSecondRankTensor<T, N>>
  {
    using ComponentType = T;
    static constexpr PixelType::ItkIOPixelType Kind = PixelType::ItkIOPixelType::SYMMETRICSECONDRANKTENSOR;
    static constexpr std::size_t FixedComponents = N * (N + 1) / 2;
  };

  template <typename T>
  struct PixelTypeTraits<itk::VariableLengthVector<T>>
  {
    using ComponentType = T;
    static constexpr PixelType::ItkIOPixelType Kind = PixelType::ItkIOPixelType::VECTOR;
    static constexpr std::size_t FixedComponents = 0;
  };

  /** The toolkit pixel type of an ITK image type with the given number of
   *  components: ITK's component code, pixel kind and component size, ITK's
   *  component type name and an empty pixel type name. */
  template <typename TItkImage>
  PixelType MakePixelType(std::size_t numberOfComponents)
  {
    using Traits = PixelTypeTraits<typename TItkImage::PixelType>;
    using Component = typename Traits::ComponentType;
    constexpr PixelType::ItkIOComponentType code = ComponentTypeOf<Component>();
    static_assert(code != PixelType::ItkIOComponentType::UNKNOWNCOMPONENTTYPE,
                  "MakePixelType: the pixel's component type has no toolkit code");
    return PixelType(code, Traits::Kind, sizeof(Component), numberOfComponents, ComponentTypeAsString(code), "");
  }
} // namespace vorn

#endif
