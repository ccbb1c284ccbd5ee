#ifndef vornDissectionResources_h
#define vornDissectionResources_h

#include "usModuleResource.h"

#include <memory>
#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    /** The eight state-machine and event-configuration files of the fiber
     *  dissection library, registered as resources of the module
     *  "VornFiberDissection" while the object lives. */
    class DissectionResources
    {
    public:
      DissectionResources();

    private:
      void Add(const char *file, const std::string &text);
      std::vector<std::unique_ptr<us::ModuleResourceRegistration>> m_Registrations;
    };
  } // namespace testing
} // namespace vorn

#endif
