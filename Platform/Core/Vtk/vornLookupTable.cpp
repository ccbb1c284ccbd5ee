/*
 * Wraps one VTK lookup table that the object owns from construction to destruction. SetType fills
 * it from control colours or formulas and resets its value range, so a range of one's own must be
 * set after the type. SetVtkLookupTable and cloning copy contents into the owned table and never
 * swap the pointer. Changes made through this class call Modified(); changes made directly on the
 * VTK table do not mark this object.
 */
#include "vornLookupTable.h"

#include <vtkLookupTable.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
  using Rgb = std::array<double, 3>;

  // Nine control colours from the low to the high end of each perceptual map.
  const std::array<Rgb, 9> Plasma = {{{0.050, 0.030, 0.528},
                                      {0.283, 0.012, 0.632},
                                      {0.494, 0.012, 0.658},
                                      {0.665, 0.139, 0.586},
                                      {0.798, 0.280, 0.470},
                                      {0.899, 0.425, 0.360},
                                      {0.973, 0.585, 0.252},
                                      {0.994, 0.763, 0.158},
                                      {0.940, 0.975, 0.131}}};
  const std::array<Rgb, 9> Inferno = {{{0.001, 0.000, 0.014},
                                       {0.122, 0.047, 0.283},
                                       {0.315, 0.071, 0.429},
                                       {0.497, 0.119, 0.425},
                                       {0.672, 0.184, 0.367},
                                       {0.839, 0.275, 0.237},
                                       {0.953, 0.435, 0.092},
                                       {0.981, 0.665, 0.101},
                                       {0.988, 0.998, 0.645}}};
  const std::array<Rgb, 9> Viridis = {{{0.267, 0.005, 0.329},
                                       {0.283, 0.141, 0.458},
                                       {0.254, 0.265, 0.530},
                                       {0.207, 0.372, 0.553},
                                       {0.164, 0.471, 0.558},
                                       {0.128, 0.567, 0.551},
                                       {0.267, 0.749, 0.441},
                                       {0.741, 0.873, 0.150},
                                       {0.993, 0.906, 0.144}}};
  const std::array<Rgb, 9> Magma = {{{0.001, 0.000, 0.014},
                                     {0.113, 0.065, 0.277},
                                     {0.316, 0.072, 0.485},
                                     {0.512, 0.128, 0.505},
                                     {0.716, 0.215, 0.475},
                                     {0.904, 0.318, 0.388},
                                     {0.986, 0.536, 0.382},
                                     {0.996, 0.766, 0.536},
                                     {0.987, 0.991, 0.750}}};
  // The colours are spaced evenly over the table, here one every fifth of its length.
  const std::array<Rgb, 6> Jet = {
      {{0.0, 0.0, 0.5}, {0.0, 0.0, 1.0}, {0.0, 1.0, 1.0}, {1.0, 1.0, 0.0}, {1.0, 0.0, 0.0}, {0.5, 0.0, 0.0}}};
  const std::array<Rgb, 4> HotIron = {{{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {1.0, 1.0, 0.0}, {1.0, 1.0, 1.0}}};
  const std::array<Rgb, 3> CoolWarm = {{{0.230, 0.299, 0.754}, {0.865, 0.865, 0.865}, {0.706, 0.016, 0.150}}};
  const std::array<Rgb, 12> Labels = {{{1.0, 0.0, 0.0},
                                       {0.0, 0.8, 0.0},
                                       {0.0, 0.4, 1.0},
                                       {1.0, 0.8, 0.0},
                                       {0.8, 0.0, 0.8},
                                       {0.0, 0.8, 0.8},
                                       {1.0, 0.5, 0.0},
                                       {0.5, 0.3, 0.1},
                                       {0.6, 1.0, 0.4},
                                       {1.0, 0.6, 0.8},
                                       {0.4, 0.4, 0.8},
                                       {0.7, 0.7, 0.7}}};

  // Ramps divide by Entries - 1, so the first entry is at position 0 and entry 255 exactly at 1.
  constexpr int Entries = 256;

  // Blends linearly between the two control colours around a position; needs at least two of them.
  // With the four HotIron colours, position 0.5 scales to 1.5: low is 1, weight 0.5, and the
  // result is (1, 0.5, 0).
  template <std::size_t N>
  Rgb Interpolate(const std::array<Rgb, N> &controls, double position)
  {
    const double scaled = std::clamp(position, 0.0, 1.0) * (N - 1);
    // At position 1 the scaled value is N - 1, and low + 1 would lie past the end. Capping low at
    // N - 2 gives weight 1 and so exactly the last colour.
    const std::size_t low = std::min<std::size_t>(static_cast<std::size_t>(scaled), N - 2);
    const double weight = scaled - low;
    Rgb colour;
    for (int c = 0; c < 3; ++c)
      colour[c] = (1.0 - weight) * controls[low][c] + weight * controls[low + 1][c];
    return colour;
  }

  template <std::size_t N>
  void FillRamp(vtkLookupTable *table, const std::array<Rgb, N> &controls)
  {
    for (int i = 0; i < Entries; ++i)
    {
      const Rgb colour = Interpolate(controls, i / double(Entries - 1));
      table->SetTableValue(i, colour[0], colour[1], colour[2], 1.0);
    }
  }
} // namespace

vorn::LookupTable::LookupTable() : m_VtkTable(vtkLookupTable::New())
{
  this->SetType(GRAYSCALE);
}

vorn::LookupTable::~LookupTable()
{
  m_VtkTable->Delete();
}

void vorn::LookupTable::SetType(LookupTableType type)
{
  vtkLookupTable *table = m_VtkTable;
  // A table copied in by SetVtkLookupTable may have another size; the loops below rely on 256
  // entries.
  table->SetNumberOfTableValues(Entries);
  table->SetTableRange(0.0, 1.0);
  switch (type)
  {
  case INVERSE_GRAYSCALE:
    for (int i = 0; i < Entries; ++i)
    {
      const double v = 1.0 - i / double(Entries - 1);
      table->SetTableValue(i, v, v, v, 1.0);
    }
    break;
  case HOT_IRON:
    FillRamp(table, HotIron);
    break;
  case JET:
    FillRamp(table, Jet);
    break;
  case JET_TRANSPARENT:
    FillRamp(table, Jet);
    // Only the lowest quarter fades in: alpha is 0 at entry 0, 0.5 at entry 32 and 63/64 at entry
    // 63. From entry 64 on the ramp's alpha of 1 stays.
    for (int i = 0; i < Entries / 4; ++i)
    {
      double rgba[4];
      table->GetTableValue(i, rgba);
      table->SetTableValue(i, rgba[0], rgba[1], rgba[2], i / double(Entries / 4));
    }
    break;
  case PLASMA:
    FillRamp(table, Plasma);
    break;
  case INFERNO:
    FillRamp(table, Inferno);
    break;
  case VIRIDIS:
    FillRamp(table, Viridis);
    break;
  case MAGMA:
    FillRamp(table, Magma);
    break;
  case COOL_WARM:
    FillRamp(table, CoolWarm);
    break;
  case RAINBOW:
    for (int i = 0; i < Entries; ++i)
    {
      // Hue from red (0) to magenta (5/6) at full saturation and value.
      const double hue = 5.0 * i / double(Entries - 1);
      // Entry 51 has hue 1, so sector 1 with f 0: yellow. Entry 255 has hue 5, which is capped to
      // sector 4 with f 1: magenta.
      const int sector = std::min(static_cast<int>(hue), 4);
      const double f = hue - sector;
      const Rgb sectors[6] = {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1}};
      const Rgb &colour = sectors[sector];
      table->SetTableValue(i, colour[0], colour[1], colour[2], 1.0);
    }
    break;
  case MULTILABEL:
    // Value 0 is fully transparent, so unlabelled places show what lies behind.
    table->SetTableValue(0, 0.0, 0.0, 0.0, 0.0);
    for (int i = 1; i < Entries; ++i)
    {
      // The twelve colours repeat: entry 13 gets the red of entry 1.
      const Rgb &colour = Labels[(i - 1) % Labels.size()];
      table->SetTableValue(i, colour[0], colour[1], colour[2], 1.0);
    }
    // Replaces the range 0 to 1 set above, so that a whole label value from 0 to 255 picks the
    // entry of the same number.
    table->SetTableRange(0.0, Entries - 1.0);
    break;
  case GRAYSCALE:
  default:
    // An unknown type is stored as GRAYSCALE, so m_Type matches the entries built here.
    type = GRAYSCALE;
    for (int i = 0; i < Entries; ++i)
    {
      const double v = i / double(Entries - 1);
      table->SetTableValue(i, v, v, v, 1.0);
    }
    break;
  }
  m_Type = type;
  this->Modified();
}

vtkLookupTable *vorn::LookupTable::GetVtkLookupTable() const
{
  return m_VtkTable;
}

void vorn::LookupTable::SetVtkLookupTable(vtkLookupTable *table)
{
  if (table == nullptr || table == m_VtkTable)
    return;
  // A deep copy keeps the caller's table independent and pointers from GetVtkLookupTable() valid.
  // m_Type stays as it was, so objects of equal type can differ in their entries.
  m_VtkTable->DeepCopy(table);
  this->Modified();
}

void vorn::LookupTable::SetRange(double minimum, double maximum)
{
  // Moves only the values the entries stand for, not the colours: with range 0 to 1000, a
  // grayscale table shows 500 as middle grey.
  m_VtkTable->SetTableRange(minimum, maximum);
  this->Modified();
}

void vorn::LookupTable::GetColor(double value, double rgb[3]) const
{
  m_VtkTable->GetColor(value, rgb);
}

double vorn::LookupTable::GetOpacity(double value) const
{
  return m_VtkTable->GetOpacity(value);
}

// Compares the cheap parts first, then every RGBA entry exactly. The type alone does not settle
// it, because SetVtkLookupTable can change entries and range under the same type.
bool vorn::LookupTable::operator==(const LookupTable &other) const
{
  if (m_Type != other.m_Type)
    return false;
  const double *range = m_VtkTable->GetRange();
  const double *otherRange = other.m_VtkTable->GetRange();
  if (range[0] != otherRange[0] || range[1] != otherRange[1])
    return false;
  const vtkIdType entries = m_VtkTable->GetNumberOfTableValues();
  if (entries != other.m_VtkTable->GetNumberOfTableValues())
    return false;
  for (vtkIdType i = 0; i < entries; ++i)
  {
    double a[4], b[4];
    m_VtkTable->GetTableValue(i, a);
    other.m_VtkTable->GetTableValue(i, b);
    if (!std::equal(a, a + 4, b))
      return false;
  }
  return true;
}

itk::LightObject::Pointer vorn::LookupTable::InternalClone() const
{
  Pointer copy = Self::New();
  copy->m_VtkTable->DeepCopy(m_VtkTable);
  // Assigned directly, because SetType would rebuild the entries and reset the range just copied.
  copy->m_Type = m_Type;
  return copy.GetPointer();
}
