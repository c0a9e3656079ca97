// The powder-bed stock: parameters, factory, lifecycle and initialisation.
#include "VELTORSPowderBedStockImpl.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "VELTORSPowderBedLayerManager.h"
#include "VELTORSPowderBedReportLines.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"
#include "system/VELError.h"
#include "system/VELGetEnv.h"

std::atomic<int> VELTORSPowderBedStock::s_ExactArithmeticMode{0};

namespace {

using vel::stock::WritePlainLine;

constexpr const char* kMaxCoordName = "VELTORSPowderBedStock::ComputeMaxCoordOnScenario";

bool IsInRange(double iValue) { return std::fabs(iValue) <= kVELPowderBedMaxCoordinate; }  // false for NaN

}  // namespace

VELKIBErrorTypes VELTORSPowderBedStock::CheckScenarioRange(const VELKIBPowderBedScenario& iScenario) {
  const int nbTrajectories = iScenario.GetNbTrajectories();
  std::vector<const VELTORPBLaserTool*> warned;
  for (int i = 1; i <= nbTrajectories; ++i) {
    VELTORPowderBedTrajectory* trajectory = nullptr;
    VELTORPBLaserTool* tool = nullptr;
    iScenario.GetTrajectory(i, trajectory);
    iScenario.GetTool(iScenario.GetToolIdOfTrajectory(i), tool);
    if (!trajectory || !tool || !trajectory->IsPowderBedTrajectory() || !tool->IsLaserTool()) continue;
    const unsigned int layer = trajectory->GetLayerID();
    const double z = trajectory->GetZ(), lower = tool->GetLowerZOffset(), upper = tool->GetUpperZOffset();
    if (!IsInRange(z) || !IsInRange(lower) || !IsInRange(upper) || !IsInRange(z + lower) || !IsInRange(z + upper)) {
      VEL_LOG_ERROR("trajectory " << i << " of layer " << layer << ": slab [" << z << " + " << lower << ", " << z << " + "
                                  << upper << "] is not finite within +-" << kVELPowderBedMaxCoordinate << " mm");
      return eKIBInvalidInput;
    }
    if (lower > upper) {
      VEL_LOG_ERROR("trajectory " << i << " of layer " << layer << ": the tool's lower z offset " << lower
                                  << " is above its upper z offset " << upper);
      return eKIBInvalidInput;
    }
    const double radius = tool->GetRadius();
    if (std::isfinite(radius) && !IsInRange(radius)) {
      VEL_LOG_ERROR("trajectory " << i << " of layer " << layer << ": laser radius " << radius << " beyond "
                                  << kVELPowderBedMaxCoordinate << " mm");
      return eKIBInvalidInput;
    }
    const VELMathPoint& origin = trajectory->GetPlaneOrigin();
    for (const VELMathPoint2D& p : trajectory->GetPoints()) {
      const double x = origin.x + p.x, y = origin.y + p.y;
      const double margin = std::isfinite(radius) ? std::fabs(radius) : 0.0;
      if (!IsInRange(x) || !IsInRange(y) || !IsInRange(std::fabs(x) + margin) || !IsInRange(std::fabs(y) + margin)) {
        VEL_LOG_ERROR("trajectory " << i << " of layer " << layer << ": point (" << x << ", " << y
                                    << ") swept by radius " << radius << " is not finite within +-"
                                    << kVELPowderBedMaxCoordinate << " mm");
        return eKIBInvalidInput;
      }
    }
    if (lower == upper && std::find(warned.begin(), warned.end(), tool) == warned.end()) {
      warned.push_back(tool);
      VEL_LOG_WARNING("laser tool " << tool->GetToolID() << " melts a slab of zero height: its trajectories (layer "
                                    << layer << " first) melt nothing");
    }
  }
  return eKIBNoError;
}

VELTORSPowderBedSimulatorParameters::VELTORSPowderBedSimulatorParameters() {
  if (VELGetEnv("ReplayPurify")) {
    m_ParallelZIntervals = 0;
    m_ParallelSweeps = 0;
    m_ParallelBoxes = 0;
    m_Flag19 = 0;
  }
}

VELBRENStock* VELCreatePowderBedStock(const VELTORSPowderBedSimulatorParameters& iParameters) {
  try {
    return new VELTORSPowderBedStock(iParameters);
  } catch (const std::bad_alloc&) {
    VEL_LOG_ERROR("no memory for a new stock");
    return nullptr;
  }
}

VELTORSPowderBedStock::VELTORSPowderBedStock(const VELTORSPowderBedSimulatorParameters& iParameters)
    : m_Parameters(iParameters) {
  s_ExactArithmeticMode.store(m_Parameters.m_UseExactMode2 ? VELPolyExactArithmetic::eDouble
                                                           : VELPolyExactArithmetic::eGrid,
                              std::memory_order_relaxed);
}

VELTORSPowderBedStock::~VELTORSPowderBedStock() {
  m_Scenario = nullptr;  // borrowed: no reference to release
}

VELKIBNewStockSettings::StockKind VELTORSPowderBedStock::GetStockKind() const {
  return VELKIBNewStockSettings::ePowderBedStock;
}

int VELTORSPowderBedStock::GetExactArithmeticMode() { return s_ExactArithmeticMode.load(std::memory_order_relaxed); }

int VELTORSPowderBedStock::GetCurrentScenarioPosition() const { return static_cast<int>(m_CurrentScenarioPosition); }

VELKIBErrorTypes VELTORSPowderBedStock::ComputeMassProperties(VELBRENMassProperties&) { return eKIBNotSupported; }

void VELTORSPowderBedStock::ResetToUninitialized() {
  m_Scenario = nullptr;
  m_LayerManager.reset();
  m_LayerRecords.clear();
  m_CapTriangles.clear();
  m_ExactArithmetic.reset();
  m_MaxCoord = -1.0f;
  // The meshes belong to the scenario they were built on: a mesh kept across an initialisation
  // would be rebuilt in part over the new records and come out open.
  m_Publisher.SetMesh(nullptr);
  m_WorkingMesh.Reset();
  m_WorkingMeshChecked = false;
  m_StaleFirst = std::numeric_limits<int>::max();
  m_StaleLast = -1;
}

VELKIBErrorTypes VELTORSPowderBedStock::ComputeMaxCoordOnScenario() {
  if (!m_Scenario) {
    WritePlainLine(kMaxCoordName, " : no scenario !!!");
    return eKIBNullObject;
  }
  VELMathBox2D box;
  const int nbTrajectories = m_Scenario->GetNbTrajectories();
  for (int i = 1; i <= nbTrajectories; ++i) {
    VELTORPowderBedTrajectory* trajectory = nullptr;
    VELTORPBLaserTool* tool = nullptr;
    m_Scenario->GetTrajectory(i, trajectory);
    m_Scenario->GetTool(m_Scenario->GetToolIdOfTrajectory(i), tool);
    if (!trajectory || !tool || !trajectory->IsPowderBedTrajectory() || !tool->IsLaserTool()) continue;
    const double h = 0.5 * tool->GetRadius();
    for (const VELMathPoint2D& p : trajectory->GetPoints()) {
      box.AddInside(VELMathPoint2D(p.x - h, p.y - h));
      box.AddInside(VELMathPoint2D(p.x + h, p.y + h));
    }
  }
  if (box.IsEmpty()) {
    WritePlainLine(kMaxCoordName, " : scenario  box is empty !!!");
    return eKIBEmptyBox;
  }
  box.Inflate(m_Parameters.m_BoxInflation);
  const VELMathPoint2D& low = box.GetLow();
  const VELMathPoint2D& high = box.GetHigh();
  m_MaxCoord = static_cast<float>(std::max({std::fabs(low.x), std::fabs(low.y), std::fabs(high.x), std::fabs(high.y)}));
  return eKIBNoError;
}

VELKIBErrorTypes VELTORSPowderBedStock::InitializeStock(VELKIBNewStockSettings& iSettings) {
  m_CurrentScenarioPosition = 0;
  m_CurrentLayerID = 0;
  m_LastZIntervalID = 0;
  ResetToUninitialized();
  m_Scenario = iSettings.GetScenario();

  if (m_Scenario) {
    if (const VELKIBErrorTypes code = CheckScenarioRange(*m_Scenario); code != eKIBNoError) {
      ResetToUninitialized();
      return code;
    }
  }
  if (const VELKIBErrorTypes code = ComputeMaxCoordOnScenario(); code != eKIBNoError) {
    ResetToUninitialized();
    return code;
  }

  const int mode = GetExactArithmeticMode();
  m_ExactArithmetic = std::make_unique<VELPolyExactArithmetic>(
      mode == VELPolyExactArithmetic::eGrid ? VELPolyExactArithmetic::eGrid : VELPolyExactArithmetic::eDouble);
  if (m_ExactArithmetic->GetMode() == VELPolyExactArithmetic::eGrid) m_ExactArithmetic->SetMaxCoord(m_MaxCoord);

  try {
    RPLTkCompatCtx context;
    try {
      m_LayerManager = std::make_unique<VELTORSPowderBedLayerManager>(m_Scenario);
      const std::uint64_t nbZIntervals = m_LayerManager->GetNbZIntervals();
      m_LayerRecords.resize(nbZIntervals);
      m_CapTriangles.assign(nbZIntervals + 1, {});
      const VELTORSPowderBedLayerManager::ZIntervalRange intervals = m_LayerManager->GetAllZIntervals();
      for (std::uint64_t i = 0; i < nbZIntervals; ++i) {
        const VELTORSPowderBedLayerManager::ZInterval& interval = intervals.begin()[i];
        m_LayerRecords[i].m_ZInterval = VELTORAbstractInterval1D<double>(interval.m_Low, interval.m_High);
        if (interval.m_Ids.empty() && i > 0 && i + 1 < nbZIntervals) {
          VEL_LOG_WARNING("no layer melts z in [" << interval.m_Low << ", " << interval.m_High << "] (between layer "
                                                  << intervals.begin()[i - 1].m_Ids.back() << " and layer "
                                                  << intervals.begin()[i + 1].m_Ids.front()
                                                  << "): the stock stays empty there");
        }
      }
    } catch (VELError& error) {
      VELXHContextCxx::CatchBlockProlog(nullptr, 0, &error);
      Flush(&error);
      ResetToUninitialized();
      return eKIBNullObject;
    }
  } catch (const std::exception& error) {
    // The checks above leave the layer manager nothing to refuse; whatever it still throws
    // stays inside the stock.
    VEL_LOG_ERROR("the layer manager failed: " << error.what());
    ResetToUninitialized();
    return eKIBGeometryFailed;
  } catch (...) {
    VEL_LOG_ERROR("the layer manager failed");
    ResetToUninitialized();
    return eKIBGeometryFailed;
  }
  return eKIBNoError;
}
