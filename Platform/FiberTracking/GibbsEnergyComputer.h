#ifndef GibbsEnergyComputer_h
#define GibbsEnergyComputer_h

#include "EnergyComputer.h"
#include "SphereInterpolator.h"
#include "vornParticleGrid.h"

#include <itkImage.h>
#include <itkVector.h>
#include <vnl/vnl_matrix_fixed.h>

/** The Gibbs energy of global tractography on a 252-direction ODF image
 *  whose ODFs are centred (mean 0).
 *
 *  External: each particle predicts signal w along its direction with a
 *  spatial profile of width sigma; the energy of a particle is
 *  w (1 + 2 sum_j overlap_j) - 2 D(pos, dir), D the data's ODF at the
 *  particle (trilinear in space, through the sphere interpolator in
 *  direction) and overlap_j = (1 - r^2 / R^2)^2 (dir . dir_j)^2 for the
 *  particles within R = min(3 sigma, cell size), a smooth compact stand-in
 *  for the overlap of two Gaussian profiles. The data are scaled once so that the 99th
 *  percentile of the ODF maxima in the mask is 0.01, which makes the weight
 *  independent of the ODF image's units.
 *
 *  Internal: a connection costs Reference (a (d^2 + aux (1 - cos b)) - 1), d the
 *  distance of the two ends in particle lengths, b the bend and a the
 *  connection potential over the squared particle length; bends beyond the
 *  curvature threshold are forbidden. The in/ex balance scales the two parts
 *  by 2^(balance/2) and 2^(-balance/2); both are multiplied by EnergyScale. */
class GibbsEnergyComputer : public EnergyComputer
{
public:
  using OdfImageType = itk::Image<itk::Vector<float, 252>, 3>;
  using MaskImageType = itk::Image<float, 3>;
  using Generator = vorn::ParticleGrid::Generator;

  /** The data scale of the energies (peak ODF value after scaling, and the
   *  size of a connection's reward). */
  static constexpr float Reference = 0.01f;
  /** Both energies are multiplied by it: the annealing schedules in use
   *  (0.1 down to 0.001) then spend most of their steps where the
   *  configuration forms rather than where it is still random. */
  static constexpr float EnergyScale = 4.0f;

  GibbsEnergyComputer(OdfImageType *odf,
                      MaskImageType *mask,
                      vorn::ParticleGrid *grid,
                      SphereInterpolator *interpolator,
                      Generator *generator);

  void SetParameters(float particleWeight,
                     float particleWidth,
                     float connectionPotential,
                     float curvatureThreshold,
                     float inExBalance,
                     float auxiliary) override;

  float ExternalEnergy(const Vector &pos, const Vector &dir, int self) const override;
  float ConnectionEnergy(const vorn::Particle &a, int ea, const vorn::Particle &b, int eb) const override;

  /** The scaled data in direction dir at pos (0 outside the image). */
  float DataValue(const Vector &pos, const Vector &dir) const;

  float GetDataScale() const { return m_DataScale; }

private:
  OdfImageType::Pointer m_Odf;
  MaskImageType::Pointer m_Mask;
  vorn::ParticleGrid *m_Grid;
  SphereInterpolator *m_Interpolator;
  Generator *m_Generator;

  const float *m_OdfBuffer = nullptr;
  int m_Size[3];
  Vector m_Origin;
  vnl_matrix_fixed<float, 3, 3> m_WorldToIndex;
  float m_DataScale = 1;

  float m_Weight = 0.01f;
  float m_Cutoff2 = 1;
  float m_InverseCutoff2 = 1;
  float m_Stiffness = 10;
  float m_CurvatureThreshold = 0.7f;
  float m_External = 1;
  float m_Internal = 1;
  float m_Auxiliary = 0.2f;
};

#endif
