#ifndef cvnMetaPropertyAlgorithmBase_h
#define cvnMetaPropertyAlgorithmBase_h

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "itkTimeStamp.h"

#include "cvnMetaPropertyBase.h"
#include "cvnMetaPropertyInfo.h"

namespace cvn
{
  namespace algorithm
  {
    /** The public property interface of an algorithm.
     *
     *  setProperty checks that the name is published, writable and of the
     *  property's value type, writes the value into the algorithm at once
     *  (doSetProperty), keeps a copy and advances the property modification
     *  time; configureAlgorithmByMetaProperties applies the kept values
     *  again, in the order they were set, so that they survive a
     *  reconfiguration. Reads never touch the modification time. */
    class MetaPropertyAlgorithmBase
    {
    public:
      using MetaPropertyPointer = ::cvn::core::MetaPropertyBase::Pointer;
      using MetaPropertyInfoPointer = MetaPropertyInfo::ConstPointer;
      using MetaPropertyVectorType = std::vector<MetaPropertyInfoPointer>;
      using MetaPropertyNameType = std::string;

      /** The published properties, base classes first. */
      MetaPropertyVectorType getPropertyInfos() const;
      /** The description of one property; null when it is not published. */
      MetaPropertyInfoPointer getPropertyInfo(const MetaPropertyNameType &name) const;

      /** A new property holding the current value; null when the name is not
       *  published or not readable. */
      MetaPropertyPointer getProperty(const MetaPropertyNameType &name) const;

      /** False (and nothing changes) when the property is null, the name is
       *  not published or not writable, or the property holds another value
       *  type than the published one. */
      bool setProperty(const MetaPropertyNameType &name, const ::cvn::core::MetaPropertyBase *pProperty);

      /** The time of the last property write; 0 before any. */
      unsigned long GetMTime() const;

      virtual ~MetaPropertyAlgorithmBase();

    protected:
      MetaPropertyAlgorithmBase();

      virtual void compileInfos(MetaPropertyVectorType &infos) const = 0;
      virtual MetaPropertyPointer doGetProperty(const MetaPropertyNameType &name) const = 0;
      virtual void doSetProperty(const MetaPropertyNameType &name, const ::cvn::core::MetaPropertyBase *pProperty) = 0;

      /** Applies every kept property again, in setting order. */
      void configureAlgorithmByMetaProperties();

    private:
      using CacheType = std::vector<std::pair<MetaPropertyNameType, MetaPropertyPointer>>;

      mutable std::mutex m_CacheMutex;
      CacheType m_PropertyCache;
      ::itk::TimeStamp m_PropertyMTime;

      MetaPropertyAlgorithmBase(const MetaPropertyAlgorithmBase &) = delete;
      void operator=(const MetaPropertyAlgorithmBase &) = delete;
    };
  } // namespace algorithm
} // namespace cvn

#endif
