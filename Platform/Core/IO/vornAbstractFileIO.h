#ifndef vornAbstractFileIO_h
#define vornAbstractFileIO_h

#include "usAny.h"
#include "usModuleContext.h"
#include "usServiceRegistrationBase.h"
#include "vornCustomMimeType.h"

#include <map>
#include <memory>
#include <string>

namespace vorn
{
  /** What file readers and file writers share: the mime type they serve (a
   *  copy of their own), a description (the words by which callers prefer
   *  them, "Diffusion Weighted Images"), options and their registration with
   *  the IO registry.
   *
   *  Options: a subclass declares every option it knows with a default value
   *  (SetDefaultOptions, in its constructor); callers may then give values of
   *  the same type for those keys. GetOptions gives every default key with the
   *  caller's value where one was set.
   *
   *  Registration: RegisterService offers the object in a module context and
   *  makes its mime type known there. The offer is withdrawn by
   *  UnregisterService, by deleting the object (whether or not anyone kept the
   *  handle) or when the module stops. Copies and clones are never
   *  registered. */
  class AbstractFileIO
  {
  public:
    using Options = std::map<std::string, us::Any>;

    /** How well a writer can store the data it was given. */
    enum ConfidenceLevel
    {
      Unsupported = 0,
      PartiallySupported = 8,
      Supported = 16
    };

    virtual ~AbstractFileIO();

    AbstractFileIO &operator=(const AbstractFileIO &) = delete;

    /** The object's own copy of its mime type; never null. */
    const CustomMimeType *GetMimeType() const { return m_MimeType.get(); }
    const std::string &GetDescription() const { return m_Description; }

    /** The ranking among the readers (writers) of one mime type; higher comes
     *  first. Takes effect at the next RegisterService. */
    int GetRanking() const { return m_Ranking; }
    void SetRanking(int ranking) { m_Ranking = ranking; }

    const Options &GetDefaultOptions() const { return m_DefaultOptions; }
    /** Declares the options and their defaults; values set before are kept
     *  where the key stays declared with the same type. */
    void SetDefaultOptions(const Options &defaults);

    /** Every declared option, with the caller's value where one was set. */
    Options GetOptions() const;
    /** The value of a declared option; an empty Any for an unknown key. */
    us::Any GetOption(const std::string &name) const;

    /** Sets options. Throws vorn::Exception, changing nothing, for a key that
     *  was not declared or a value whose type differs from the default's. */
    void SetOptions(const Options &options);
    void SetOption(const std::string &name, const us::Any &value);

    /** Withdraws the registration; harmless when there is none. */
    void UnregisterService();

  protected:
    AbstractFileIO(const CustomMimeType &mimeType, const std::string &description);
    /** Copies mime type, description, ranking and options; never the registration. */
    AbstractFileIO(const AbstractFileIO &other);

    /** Registers self under the interface I in the context, together with a
     *  copy of the mime type (under which a later registration of the same
     *  name yields to the first), both at this object's ranking: of two file
     *  types that accept one file, the higher-ranked is offered first. A
     *  registered object returns its handle again. Throws vorn::Exception for
     *  a null context. */
    template <class I>
    us::ServiceRegistrationBase RegisterAs(I *self, us::ModuleContext *context)
    {
      if (IsRegistered())
        return m_Registration;
      CheckContext(context);
      m_MimeTypeRegistration = m_Ranking == 0 ? context->RegisterService<CustomMimeType>(m_MimeType.get())
                                              : context->RegisterService<CustomMimeType>(
                                                  m_MimeType.get(), ServicePropertiesForRegistration());
      m_Registration = context->RegisterService<I>(self, ServicePropertiesForRegistration());
      return m_Registration;
    }

  private:
    bool IsRegistered() const;
    void CheckContext(const us::ModuleContext *context) const;
    us::ServiceProperties ServicePropertiesForRegistration() const;
    void CheckOption(const std::string &name, const us::Any &value) const;

    std::unique_ptr<CustomMimeType> m_MimeType;
    std::string m_Description;
    int m_Ranking = 0;
    Options m_DefaultOptions;
    Options m_Options;
    us::ServiceRegistrationBase m_Registration;
    us::ServiceRegistrationBase m_MimeTypeRegistration;
  };
} // namespace vorn

#endif
