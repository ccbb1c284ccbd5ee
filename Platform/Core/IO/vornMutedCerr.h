#ifndef vornMutedCerr_h
#define vornMutedCerr_h

namespace vorn
{
  /** What the calling thread writes to std::cerr dropped while the object
   *  lives (scopes nest); what other threads write meanwhile, and what is
   *  written after, passes. For a library call that explains itself on
   *  std::cerr (the numerics library's decompositions, which ITK's NIfTI IO
   *  runs on a header's matrix), where the caller reports what is wrong with
   *  the file in one line. Keep it around the library's call alone: the
   *  toolkit's own warnings go to std::cerr too when the console is quiet.
   *  The filter that drops the text stays on std::cerr once it is set, so no
   *  stream is swapped under a thread that writes; it is set again where
   *  someone has set a buffer of their own since. */
  class MutedCerr
  {
  public:
    MutedCerr();
    ~MutedCerr();
    MutedCerr(const MutedCerr &) = delete;
    MutedCerr &operator=(const MutedCerr &) = delete;
  };
} // namespace vorn

#endif
