#ifndef usGlobalConfig_h
#define usGlobalConfig_h

// Macros shared by the us:: module and service layer.

#define US_ABI_EXPORT __attribute__((visibility("default")))

#define US_STR_(x) #x
/** The text of a token after macro expansion: US_STR(US_MODULE_NAME) gives "VornCore". */
#define US_STR(x) US_STR_(x)

#define US_CONCAT_(a, b) a##b
/** Pastes two tokens after macro expansion. */
#define US_CONCAT(a, b) US_CONCAT_(a, b)

#endif
