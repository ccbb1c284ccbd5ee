#include "QvornFieldmapGeneratorView.h"

#include "QvornDataStorageComboBox.h"
#include "QvornFieldmapGeneratorViewControls.h"
#include "QvornSlotGuard.h"

#include "itkFieldmapGeneratorFilter.h"
#include "vornColorProperty.h"
#include "vornImage.h"
#include "vornImageInitializeByItk.h"
#include "vornLog.h"
#include "vornPointSet.h"
#include "vornFloatProperty.h"
#include "vornRenderingManager.h"
#include "vornTNodePredicateDataType.h"
#include "vornIRenderWindowPart.h"

#include <QCommandLinkButton>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>

#include <vector>

const std::string QvornFieldmapGeneratorView::VIEW_ID = "org.vorn.views.fieldmapgenerator";

namespace
{
  using FieldmapFilter = itk::FieldmapGeneratorFilter<itk::Image<double, 3>>;

  QString Coordinates(double a, double b, double c)
  {
    return QStringList{QString::number(a, 'g', 6), QString::number(b, 'g', 6), QString::number(c, 'g', 6)}.join(", ");
  }

  /** A source's variance: its "pointsize" (0 without one). */
  float VarianceOf(const vorn::DataNode *node)
  {
    float variance = 0;
    node->GetFloatProperty("pointsize", variance);
    return variance;
  }

  /** A source's height: 100 times the blue part of its "color" (0 without one). */
  float HeightOf(const vorn::DataNode *node)
  {
    float rgb[3] = {0, 0, 0};
    if (!node->GetColor(rgb))
      return 0;
    return 100.0f * rgb[2];
  }
} // namespace

QvornFieldmapGeneratorView::QvornFieldmapGeneratorView()
{
  m_WorldPoint.Fill(0.0);
}

QvornFieldmapGeneratorView::~QvornFieldmapGeneratorView() = default;

void QvornFieldmapGeneratorView::SetFocus()
{
  if (m_Controls)
    m_Controls->m_SelectedImageBox->setFocus(Qt::OtherFocusReason);
}

void QvornFieldmapGeneratorView::CreateQtPartControl(QWidget *parent)
{
  if (m_Controls)
    return;
  m_Controls = std::make_unique<Ui::QvornFieldmapGeneratorViewControls>();
  m_Controls->setupUi(parent);
  m_Controls->m_SelectedImageBox->SetDataStorage(this->GetDataStorage());
  m_Controls->m_SelectedImageBox->SetPredicate(vorn::TNodePredicateDataType<vorn::Image>::New());
  this->ConnectSliceListener();
  connect(m_Controls->m_GenerateFieldmap, SIGNAL(clicked()), this, SLOT(GenerateFieldmap()));
  connect(m_Controls->m_PlaceFieldSource, SIGNAL(clicked()), this, SLOT(PlaceFieldSource()));
  connect(m_Controls->m_SourceVarianceBox, SIGNAL(valueChanged(double)), this, SLOT(OnVarianceChanged(double)));
  connect(m_Controls->m_SourceHeightBox, SIGNAL(valueChanged(double)), this, SLOT(OnHeightChanged(double)));
}

void QvornFieldmapGeneratorView::ConnectSliceListener()
{
  m_SliceChangeListener.RenderWindowPartActivated(this->GetRenderWindowPart());
  // Activations repeat: one connection, so a slice change reads the crosshair once.
  connect(&m_SliceChangeListener, SIGNAL(SliceChanged()), this, SLOT(OnSliceChanged()), Qt::UniqueConnection);
}

void QvornFieldmapGeneratorView::OnPartActivated()
{
  if (m_Controls)
    this->ConnectSliceListener();
}

bool QvornFieldmapGeneratorView::HasReferenceAndPart()
{
  if (m_Controls->m_SelectedImageBox->GetSelectedNode().IsNull() || this->GetRenderWindowPart() == nullptr)
  {
    m_Controls->m_WorldPosLabel->setText("-");
    m_Controls->m_IndexLabel->setText("-");
    return false;
  }
  return true;
}

void QvornFieldmapGeneratorView::OnSliceChanged()
{
  if (!m_Controls || !this->HasReferenceAndPart())
    return;
  m_WorldPoint = this->GetRenderWindowPart()->GetSelectedPosition(QString());
  m_HasWorldPoint = true;
  m_Controls->m_WorldPosLabel->setText(Coordinates(m_WorldPoint[0], m_WorldPoint[1], m_WorldPoint[2]));

  auto *image = dynamic_cast<vorn::Image *>(m_Controls->m_SelectedImageBox->GetSelectedNode()->GetData());
  if (image == nullptr)
    return;
  const vorn::BaseGeometry *geometry = image->GetGeometry(0);
  if (geometry->IsInside(m_WorldPoint))
  {
    vorn::Point3D index;
    geometry->WorldToIndex(m_WorldPoint, index);
    m_Controls->m_IndexLabel->setText(Coordinates(index[0], index[1], index[2]));
  }
}

void QvornFieldmapGeneratorView::PlaceFieldSource()
{
  if (!this->HasReferenceAndPart())
    return;
  // Until the crosshair has been reported there is no position to place at.
  if (!m_HasWorldPoint)
    return;
  const vorn::DataNode::Pointer reference = m_Controls->m_SelectedImageBox->GetSelectedNode();
  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  QvornSlotGuard::Run(
      "PlaceFieldSource",
      "Field source not placed",
      [&]()
      {
        auto *image = dynamic_cast<vorn::Image *>(reference->GetData());
        if (image == nullptr || !image->GetGeometry(0)->IsInside(m_WorldPoint))
          return;

        auto points = vorn::PointSet::New();
        points->InsertPoint(0, m_WorldPoint, 0);
        const auto children = storage->GetDerivations(reference, nullptr, true);

        auto node = vorn::DataNode::New();
        node->SetData(points);
        node->SetName(QString("FieldSource_%1").arg(children->Size()).toStdString());
        node->SetVisibility(true);
        // The default variance: 5 times the smallest spacing, as the comparisons pick it.
        const vorn::Vector3D s = image->GetGeometry(0)->GetSpacing();
        float m = static_cast<float>(s[2]);
        if (s[1] > s[0] && s[2] > s[0])
          m = static_cast<float>(s[0]);
        else if (s[2] > s[1])
          m = static_cast<float>(s[1]);
        node->SetProperty("pointsize", vorn::FloatProperty::New(5.0f * m));
        node->SetProperty("color", vorn::ColorProperty::New(0.0f, 0.0f, 1.0f));
        storage->Add(node, reference);
        vorn::RenderingManager::GetInstance()->RequestUpdateAll();
      },
      storage);
}

void QvornFieldmapGeneratorView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                                    const QList<vorn::DataNode::Pointer> &nodes)
{
  if (!m_Controls)
    return;
  m_Controls->m_InputData->setTitle("Please Select Reference Image");
  m_SelectedSource = nullptr;
  for (const vorn::DataNode::Pointer &node : nodes)
  {
    if (node.IsNull() || dynamic_cast<vorn::PointSet *>(node->GetData()) == nullptr)
      continue;
    m_Controls->m_SourceNameLabel->setText(QString::fromStdString(node->GetName()));
    m_SelectedSource = node;
    m_Controls->m_SourceVarianceBox->setValue(VarianceOf(node));
    m_Controls->m_SourceHeightBox->setValue(HeightOf(node));
  }
  if (m_Controls->m_SelectedImageBox->GetSelectedNode().IsNotNull())
    m_Controls->m_InputData->setTitle("Reference Image");
}

void QvornFieldmapGeneratorView::OnVarianceChanged(double value)
{
  if (m_SelectedSource.IsNull())
    return;
  m_SelectedSource->SetProperty("pointsize", vorn::FloatProperty::New(static_cast<float>(value)));
  vorn::RenderingManager::GetInstance()->RequestUpdateAll();
}

void QvornFieldmapGeneratorView::OnHeightChanged(double value)
{
  if (m_SelectedSource.IsNull())
    return;
  m_SelectedSource->SetProperty("color", vorn::ColorProperty::New(0.0f, 0.0f, static_cast<float>(value / 100.0)));
  vorn::RenderingManager::GetInstance()->RequestUpdateAll();
}

void QvornFieldmapGeneratorView::GenerateFieldmap()
{
  const vorn::DataNode::Pointer reference = m_Controls->m_SelectedImageBox->GetSelectedNode();
  if (reference.IsNull())
    return;
  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  QvornSlotGuard::Run(
      "GenerateFieldmap",
      "Field map not generated",
      [&]()
      {
        auto *image = dynamic_cast<vorn::Image *>(reference->GetData());
        if (image == nullptr)
          return;
        const vorn::BaseGeometry *geometry = image->GetGeometry(0);
        FieldmapFilter::SpacingType spacing;
        FieldmapFilter::OriginType origin;
        FieldmapFilter::MatrixType direction;
        FieldmapFilter::RegionType region;
        FieldmapFilter::RegionType::SizeType size;
        for (unsigned int c = 0; c < 3; ++c)
        {
          spacing[c] = geometry->GetSpacing()[c];
          origin[c] = geometry->GetOrigin()[c];
          size[c] = image->GetDimension(c);
          const vnl_vector<double> column = geometry->GetMatrixColumn(c).as_vector();
          for (unsigned int r = 0; r < 3; ++r)
            direction[r][c] = column[r] / spacing[c];
        }
        region.SetSize(size);

        std::vector<double> variances, heights;
        std::vector<vorn::Point<double, 3>> positions;
        const auto children = storage->GetDerivations(reference, nullptr, true);
        for (auto it = children->Begin(); it != children->End(); ++it)
        {
          const vorn::DataNode *node = it->Value();
          auto *points = dynamic_cast<vorn::PointSet *>(node->GetData());
          if (points == nullptr)
            continue;
          vorn::Point3D position;
          if (!points->GetPointIfExists(0, &position, 0))
          {
            VORN_WARN << "Point set \"" << node->GetName() << "\" has no point 0: not a field source.";
            continue;
          }
          variances.push_back(VarianceOf(node));
          heights.push_back(HeightOf(node));
          positions.push_back(position);
        }

        auto filter = FieldmapFilter::New();
        filter->SetHeights(heights);
        filter->SetVariances(variances);
        filter->SetWorldPositions(positions);
        filter->SetSpacing(spacing);
        filter->SetOrigin(origin);
        filter->SetDirectionMatrix(direction);
        filter->SetImageRegion(region);
        filter->SetGradient(vnl_vector_fixed<double, 3>(m_Controls->m_xGradientBox->value(),
                                                        m_Controls->m_yGradientBox->value(),
                                                        m_Controls->m_zGradientBox->value()));
        filter->SetOffset(vnl_vector_fixed<double, 3>(
            m_Controls->m_xOffsetBox->value(), m_Controls->m_yOffsetBox->value(), m_Controls->m_zOffsetBox->value()));
        filter->Update();

        auto map = vorn::Image::New();
        map->InitializeByItk(filter->GetOutput(), 1);
        map->SetVolume(filter->GetOutput()->GetBufferPointer(), 0, 0);
        auto node = vorn::DataNode::New();
        node->SetData(map);
        node->SetName(reference->GetName() + "_Fieldmap");
        storage->Add(node);
      },
      storage);
}
