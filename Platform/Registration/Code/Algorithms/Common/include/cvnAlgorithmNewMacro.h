#ifndef cvnAlgorithmNewMacro_h
#define cvnAlgorithmNewMacro_h

/** New() of a ready-to-run algorithm: constructs it, configures it once and
 *  marks the first configuration done; CreateAnother() is such a New(). */
#define cvnConfiguredAlgorithmNewMacro(x)                                                                              \
  static Pointer New()                                                                                                 \
  {                                                                                                                    \
    Pointer smartPtr = new x;                                                                                          \
    smartPtr->UnRegister();                                                                                            \
    smartPtr->configureAlgorithm();                                                                                    \
    smartPtr->doneFirstConfiguration();                                                                                \
    return smartPtr;                                                                                                   \
  }                                                                                                                    \
  ::itk::LightObject::Pointer CreateAnother() const override { return x::New().GetPointer(); }

#endif
