#ifndef vornCompanionLibrary_h
#define vornCompanionLibrary_h

#include <string>

namespace vorn
{
  /** Loads the toolkit library lib<name>.so from the folder that holds the
   *  toolkit's own libraries, once per process; its static registrations run
   *  as it loads. Parts that pull in large toolkits (the DICOM ones) live in
   *  such libraries and are loaded when first needed, not at the start of
   *  every program. Throws vorn::Exception naming the library file and the
   *  loader's reason when it cannot be loaded. */
  void LoadCompanionLibrary(const std::string &name);

  /** The folder of the toolkit's own libraries. */
  std::string ToolkitLibraryFolder();
} // namespace vorn

#endif
