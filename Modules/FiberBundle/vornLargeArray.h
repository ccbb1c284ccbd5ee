#ifndef vornLargeArray_h
#define vornLargeArray_h

// Point, connectivity and colour arrays of whole-brain tractograms run to tens
// of megabytes. Filled page by page, such an array costs one page fault per
// 4 KiB, which takes longer than writing the values (on virtual machines
// most of all); large arrays are therefore advised for transparent huge pages
// and mapped in one go.

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace vorn
{
  namespace fibers
  {
    /** A new array of `tuples` tuples of `components` values each, its values
     *  not initialised, in memory advised for huge pages when it is large.
     *  The array owns the memory (released with free(), so it can grow and
     *  shrink like any other). */
    template <class TArray>
    vtkSmartPointer<TArray> NewLargeArray(int components, vtkIdType tuples)
    {
      using ValueType = typename TArray::ValueType;
      constexpr std::size_t hugePage = std::size_t(2) << 20;
      const std::size_t values = static_cast<std::size_t>(components) * static_cast<std::size_t>(tuples);
      const std::size_t bytes = values * sizeof(ValueType);
      void *memory = nullptr;
      if (bytes >= hugePage)
      {
        const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
        if (posix_memalign(&memory, hugePage, rounded) != 0)
          throw std::bad_alloc();
        // Huge pages where the system allows them, and the pages mapped in one
        // call rather than one fault at a time (advice a kernel does not know
        // is ignored; the memory is then mapped on first touch as usual).
        madvise(memory, rounded, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
        madvise(memory, rounded, MADV_POPULATE_WRITE);
#endif
      }
      else if (!(memory = std::malloc(bytes > 0 ? bytes : 1)))
        throw std::bad_alloc();
      auto array = vtkSmartPointer<TArray>::New();
      array->SetNumberOfComponents(components);
      array->SetArray(static_cast<ValueType *>(memory), static_cast<vtkIdType>(values), 0, TArray::VTK_DATA_ARRAY_FREE);
      return array;
    }
  } // namespace fibers
} // namespace vorn

#endif
