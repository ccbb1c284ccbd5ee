/*
 * Wraps a LevelWindow as a property on top of GenericProperty, adding accessors that name the
 * type.
 */
#ifndef vornLevelWindowProperty_h
#define vornLevelWindowProperty_h

#include "vornGenericProperty.h"
#include "vornLevelWindow.h"

namespace vorn
{
  /** A property holding a level window (the node property "levelwindow"). */
  class LevelWindowProperty : public GenericProperty<LevelWindow>
  {
  public:
    vornClassMacro(LevelWindowProperty, GenericProperty<LevelWindow>);
    itkFactorylessNewMacro(Self);
    vornNewMacro1Param(LevelWindowProperty, const LevelWindow &);
    vornCloneMacro(LevelWindowProperty);

    // The reference points into this property, so copy the window if it must outlive the property
    // or stay unchanged by later setter calls.
    const LevelWindow &GetLevelWindow() const { return m_Value; }
    // Goes through the inherited SetValue instead of writing m_Value, so whatever SetValue does on
    // a change also happens here.
    void SetLevelWindow(const LevelWindow &levelWindow) { this->SetValue(levelWindow); }

  protected:
    LevelWindowProperty() = default;
    explicit LevelWindowProperty(const LevelWindow &levelWindow) : GenericProperty<LevelWindow>(levelWindow) {}
    LevelWindowProperty(const LevelWindowProperty &other) = default;
  };
} // namespace vorn

#endif
