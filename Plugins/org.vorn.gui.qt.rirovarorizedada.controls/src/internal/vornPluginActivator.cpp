/*
 * Makes the plug-in's classes and data kinds known when it starts. Each view or perspective is
 * registered under its Qt class name with a pair of functions that create and destroy it, and each
 * data kind gets a descriptor that ties a node predicate to a label and an icon.
 */
#include "vornPluginActivator.h"

#include "QvornControlVisualizationPropertiesView.h"
#include "QvornDicomTractogramTagEditorView.h"
#include "QvornDiffusionDicomImport.h"
#include "QvornDiffusionDefaultPerspective.h"
#include "QvornNodeDescriptorManager.h"
#include "QvornSegmentationPerspective.h"
#include "ambrelExtensionType.h"

#include "vornNodePredicateDataType.h"
#include "vornNodePredicateIsDWI.h"

namespace
{
  // T needs a default constructor and has to derive from QObject.
  template <class T>
  QObject *Create()
  {
    return new T();
  }

  template <class T>
  void Destroy(QObject *object)
  {
    delete object; // virtual destructor
  }

  template <class T>
  void Register()
  {
    // The name comes from the meta object, so T needs its own Q_OBJECT macro; without it the base
    // class's name would be registered instead.
    ambrel::ExtensionType::registerType(
      QString(T::staticMetaObject.className()).toLatin1().constData(), &Destroy<T>, &Create<T>);
  }
} // namespace

void vorn::PluginActivator::start(ambrel::PluginContext *)
{
  Register<QvornDiffusionDefaultPerspective>();
  Register<QvornSegmentationPerspective>();
  Register<QvornControlVisualizationPropertiesView>();
  Register<QvornDicomTractogramTagEditorView>();
  Register<QvornDiffusionDicomImport>();

  QvornNodeDescriptorManager *manager = QvornNodeDescriptorManager::GetInstance();
  const std::pair<const char *, const char *> kinds[] = {{"TensorImage", ":/QvornRirovarorIzedada/tensor.png"},
                                                         {"OdfImage", ":/QvornRirovarorIzedada/odf.png"},
                                                         {"ShImage", ":/QvornRirovarorIzedada/sh.png"},
                                                         {"FiberBundle", ":/QvornRirovarorIzedada/tractogram.png"},
                                                         {"PeakImage", ":/QvornRirovarorIzedada/odf_peaks.png"}};
  {
    // Diffusion images are recognized by a predicate of their own, whereas the kinds in the table
    // are matched by data type name.
    NodePredicateBase::Pointer isDwi = NodePredicateIsDWI::New().GetPointer();
    manager->AddDescriptor(new QvornNodeDescriptor(
      QObject::tr("DiffusionImage"), ":/QvornRirovarorIzedada/DiffData24.png", isDwi, manager));
  }
  for (const auto &kind : kinds)
  {
    // The untranslated name selects the data type, and only the label goes through tr, so matching
    // does not depend on the language.
    NodePredicateBase::Pointer isKind = NodePredicateDataType::New(kind.first).GetPointer();
    manager->AddDescriptor(new QvornNodeDescriptor(QObject::tr(kind.first), kind.second, isKind, manager));
  }
}

void vorn::PluginActivator::stop(ambrel::PluginContext *) {}
