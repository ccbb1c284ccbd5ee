#ifndef QvornNamedWidget_h
#define QvornNamedWidget_h

#include <QWidget>

/** A new widget of type T under parent, with the object name the views and
 *  their tests look it up by. */
template <class T>
T *QvornNamedWidget(QWidget *parent, const char *name)
{
  auto *widget = new T(parent);
  widget->setObjectName(name);
  return widget;
}

#endif
