#ifndef cvnAlgorithmEvents_h
#define cvnAlgorithmEvents_h

#include "cvnEventObject.h"

namespace cvn
{
  namespace events
  {
    /** The events registration algorithms send to their observers. An observer
     *  of AlgorithmEvent receives all nine kinds; an observer of a subclass only
     *  that kind. Like ITK's own events they share one header. */
    cvnEventMacro(AlgorithmEvent, ::cvn::core::EventObject);
    cvnEventMacro(AlgorithmIterationEvent, AlgorithmEvent);
    cvnEventMacro(AlgorithmResolutionLevelEvent, AlgorithmEvent);
    cvnEventMacro(InitializingAlgorithmEvent, AlgorithmEvent);
    cvnEventMacro(StartingAlgorithmEvent, AlgorithmEvent);
    cvnEventMacro(StoppedAlgorithmEvent, AlgorithmEvent);
    cvnEventMacro(FinalizingAlgorithmEvent, AlgorithmEvent);
    cvnEventMacro(FinalizedAlgorithmEvent, AlgorithmEvent);
    cvnEventMacro(UnregisterAlgorithmComponentEvent, AlgorithmEvent);
  } // namespace events
} // namespace cvn

#endif
