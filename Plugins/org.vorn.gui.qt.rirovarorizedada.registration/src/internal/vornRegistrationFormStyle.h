#ifndef vornRegistrationFormStyle_h
#define vornRegistrationFormStyle_h

namespace vorn
{
  /** The style sheet of both registration forms: borderless disabled link
   *  buttons, transparent group boxes. */
  constexpr const char *RegistrationFormStyleSheet =
    "QCommandLinkButton:disabled {\n  border: none;\n}\n\nQGroupBox {\n  background-color: transparent;\n}";
} // namespace vorn

#endif
