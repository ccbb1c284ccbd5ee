#ifndef vornCompanionProbe_h
#define vornCompanionProbe_h

// The entry points of the loader test's companions, libVornCompanionProbe and
// libVornCompanionProbeNested (which the first loads while it loads).

/** What the interface entry point gives. */
struct CompanionProbeInterface
{
  int (*loads)() = nullptr;
};

extern "C"
{
  /** How often each library's initialisers ran. */
  extern int vornCompanionProbeLoads;
  extern int vornCompanionProbeNestedLoads;

  /** The number of loads of libVornCompanionProbe. */
  int vornCompanionProbeCount();
  /** libVornCompanionProbe's interface. */
  const CompanionProbeInterface *vornCompanionProbeInterface();
  /** What libVornCompanionProbe's initialiser found of its nested companion:
   *  its number of loads, or -1 where it could not reach it. */
  int vornCompanionProbeNestedSeen();
  /** libVornCompanionProbeNested's entry point: its number of loads. */
  int vornCompanionProbeNestedCount();
}

#endif
