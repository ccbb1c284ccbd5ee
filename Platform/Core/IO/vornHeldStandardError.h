#ifndef vornHeldStandardError_h
#define vornHeldStandardError_h

namespace vorn
{
  /** Holds back what is written to standard error (file descriptor 2, so the
   *  C libraries' own messages too) for the lifetime of the object: the image
   *  libraries print their complaints ("** ERROR: ...", "[nrrd] ...") before
   *  or instead of reporting a failure, and a failed write is reported in one
   *  line of its own. When the object ends, what was held back is written out
   *  after all, unless Drop() was called (the failure that it explains is
   *  reported instead).
   *
   *  Objects that overlap (nested, or on other threads) share one holding:
   *  standard error is given back when the last ends, and what was held back
   *  is dropped when any of them dropped it. A process that ends by a fault or
   *  abort() meanwhile writes out what was held back first (a sanitizer's
   *  report). Where standard error cannot be redirected, nothing is held back. */
  class HeldStandardError
  {
  public:
    HeldStandardError();
    ~HeldStandardError();

    HeldStandardError(const HeldStandardError &) = delete;
    HeldStandardError &operator=(const HeldStandardError &) = delete;

    /** What was held back is not written out. */
    void Drop();
  };
} // namespace vorn

#endif
