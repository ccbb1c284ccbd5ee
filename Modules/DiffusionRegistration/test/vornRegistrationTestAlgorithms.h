#ifndef vornRegistrationTestAlgorithms_h
#define vornRegistrationTestAlgorithms_h

#include "vornMultiModalAffineDefaultRegistrationAlgorithm.h"
#include "vornMultiModalRigidDefaultRegistrationAlgorithm.h"

namespace vorn
{
  namespace testing
  {
    using FloatImage = itk::Image<float, 3>;
    using ShortImage = itk::Image<short, 3>;

    /** A default algorithm whose protected steps a test can reach, and whose
     *  current level a test can pose without a run. */
    template <class TAlgorithm>
    class Probe : public TAlgorithm
    {
    public:
      using Self = Probe<TAlgorithm>;
      using Pointer = itk::SmartPointer<Self>;
      using TAlgorithm::doSetProperty;
      using TAlgorithm::registrationIsOutdated;

      cvnConfiguredAlgorithmNewMacro(Self);

      /** The level rule as at the start of the given level. */
      void setUpLevel(unsigned int level)
      {
        m_PosedLevel = static_cast<int>(level);
        this->doInterLevelSetup();
        m_PosedLevel = -1;
      }

      /** The current level; the posed one while a test poses one. */
      unsigned int doGetCurrentLevel() const override
      {
        return m_PosedLevel >= 0 ? static_cast<unsigned int>(m_PosedLevel) : TAlgorithm::doGetCurrentLevel();
      }

      /** Delivers an event to the four component-change handlers. */
      void signalComponentChange(const itk::EventObject &event)
      {
        for (const itk::Command::Pointer &command : { this->m_spInterpolatorChangeCommand, this->m_spOptimizerChangeCommand,
                                                      this->m_spMetricChangeCommand, this->m_spTransformChangeCommand })
          command->Execute(static_cast<itk::Object *>(nullptr), event);
      }

    protected:
      Probe() = default;
      ~Probe() override = default;

    private:
      int m_PosedLevel = -1;
    };

    using RigidFloat = MultiModalRigidDefaultRegistrationAlgorithm<FloatImage>;
    using AffineFloat = MultiModalAffineDefaultRegistrationAlgorithm<FloatImage>;
    using AffineShort = MultiModalAffineDefaultRegistrationAlgorithm<ShortImage>;
  } // namespace testing
} // namespace vorn

#endif
