#ifndef ambrelExtensionType_h
#define ambrelExtensionType_h

#include <QByteArray>
#include <QList>
#include <QObject>

namespace ambrel
{
  /** The process-wide registry of the classes plug-ins contribute (views,
   *  perspectives), by class name. The framework creates an object with the
   *  registered create function when a declaration names the class and
   *  disposes of it with the destroy function. */
  class ExtensionType
  {
  public:
    using Constructor = QObject *(*)();
    using Destructor = void (*)(QObject *);

    /** Registers a class; a name registered again replaces the functions.
     *  Returns a positive id, or 0 for an empty name or a null create function. */
    static int registerType(const char *typeName, Destructor destroy, Constructor create);
    static bool isRegistered(const char *typeName);
    /** A new object of the class, or null for an unknown name. */
    static QObject *construct(const char *typeName);
    /** Disposes of an object made by construct: through the class's destroy
     *  function (nothing for null, plain delete for an unknown name). */
    static void destroy(const char *typeName, QObject *object);
    /** The registered names, in registration order. */
    static QList<QByteArray> registeredTypes();
    /** Forgets every class (for tests). */
    static void clear();

    /** Registers the QObject class T under its meta-object's class name:
     *  created with its default constructor, disposed of by delete (its
     *  virtual destructor; null is ignored). What an activator does for each
     *  view and perspective it contributes. */
    template <class T>
    static int registerClass()
    {
      return registerType(
        QByteArray(T::staticMetaObject.className()).constData(),
        [](QObject *object) { delete object; },
        []() -> QObject * { return new T(); });
    }
  };
} // namespace ambrel

#endif
