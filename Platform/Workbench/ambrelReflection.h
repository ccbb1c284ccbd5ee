#ifndef ambrelReflection_h
#define ambrelReflection_h

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace ambrel
{
  /** Tags naming the application framework's part classes in type infos. */
  class ViewPart
  {
  };
  class WorkbenchPart
  {
  };
  class IViewPart
  {
  };

  namespace Reflection
  {
    /** The readable form of a type-id name; a leading "*" is skipped. */
    std::string DemangleName(const char *mangledName);

    /** A class's name and superclasses, held by a shared concept. */
    class TypeInfo
    {
    public:
      class Concept
      {
      public:
        virtual ~Concept();
        virtual std::string GetName() const = 0;
        virtual std::vector<TypeInfo> GetSuperclasses() const = 0;
      };

      /** The class T, with no superclasses of its own. */
      template <class T>
      class Model : public Concept
      {
      public:
        std::string GetName() const override { return DemangleName(typeid(T).name()); }
        std::vector<TypeInfo> GetSuperclasses() const override { return {}; }
      };

      TypeInfo() = default;
      explicit TypeInfo(std::shared_ptr<const Concept> concept) : m_Concept(std::move(concept)) {}

      template <class T>
      static TypeInfo New()
      {
        return TypeInfo(std::make_shared<Model<T>>());
      }

      /** Empty for a default-made type info. */
      std::string GetName() const { return m_Concept ? m_Concept->GetName() : std::string(); }
      std::vector<TypeInfo> GetSuperclasses() const
      {
        return m_Concept ? m_Concept->GetSuperclasses() : std::vector<TypeInfo>();
      }

    private:
      std::shared_ptr<const Concept> m_Concept;
    };

    using TypeInfoList = std::vector<TypeInfo>;
  } // namespace Reflection
} // namespace ambrel

#endif
