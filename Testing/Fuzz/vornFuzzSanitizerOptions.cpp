// Under the address sanitizer, an allocation beyond 1 GiB ends the fuzz run
// with a report: no mutant of these few-kilobyte seeds can back one, so it
// would be sized by a count the file cannot hold.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options()
{
  return "max_allocation_size_mb=1024";
}
#endif
