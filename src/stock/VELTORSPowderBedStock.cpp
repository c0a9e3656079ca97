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
#include "VELTORSPowderBedScenarioBounds.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"
#include "system/VELError.h"
#include "system/VELGetEnv.h"

// Binds a stock to a scenario and leaves it either fully set up or empty. InitializeStock clears
// the old state, then checks the coordinate range, computes m_MaxCoord, makes the arithmetic and
// builds the layer manager, whose Z intervals size the records and the mesher; the order matters
// because later steps read what earlier ones stored. Its failure paths run ResetToUninitialized
// again before returning a code. The arithmetic mode is shared by the whole process: constructors
// write it and InitializeStock reads it, so a stock constructed in between changes the mode the
// first one gets.
std::atomic<int> VELTORSPowderBedStock::s_ExactArithmeticMode{0};

namespace {

using vel::stock::WritePlainLine;

}  // namespace

VELTORSPowderBedSimulatorParameters::VELTORSPowderBedSimulatorParameters() {
  // The body runs after the members are initialised, so with this variable set the zeros replace
  // the record's own defaults.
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
    // Only a failed allocation becomes a null result, which the caller has to test for; any other
    // exception of the constructor passes through.
    VEL_LOG_ERROR("no memory for a new stock");
    return nullptr;
  }
}

// The stages take iParameters, not m_Parameters: that member is declared after them and so is not
// yet constructed when they are.
VELTORSPowderBedStock::VELTORSPowderBedStock(const VELTORSPowderBedSimulatorParameters& iParameters)
    : m_Union(iParameters), m_Mesher(iParameters), m_Parameters(iParameters) {
  // Relaxed order is enough, since the mode is a single number and no other data is published
  // through it.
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
  m_ExactArithmetic.reset();
  // A largest absolute coordinate cannot be negative, so -1 cannot be mistaken for a computed
  // value.
  m_MaxCoord = -1.0f;
  // The meshes belong to the scenario they were built on: a mesh kept across an initialisation
  // would be rebuilt in part over the new records and come out open.
  m_Publisher.SetMesh(nullptr);
  m_Mesher.Reset(0);
}

VELKIBErrorTypes VELTORSPowderBedStock::ComputeMaxCoordOnScenario() {
  return VELTORSPowderBedScenarioBounds::ComputeMaxCoord(m_Scenario, m_Parameters.m_BoxInflation, m_MaxCoord);
}

VELKIBErrorTypes VELTORSPowderBedStock::InitializeStock(VELKIBNewStockSettings& iSettings) {
  // ResetToUninitialized leaves the positions alone, so they are zeroed here; otherwise the next
  // move would start at a layer or point of the previous scenario.
  m_CurrentScenarioPosition = 0;
  m_CurrentLayerID = 0;
  m_LastZIntervalID = 0;
  ResetToUninitialized();
  m_Scenario = iSettings.GetScenario();

  // A null scenario only skips the range check; ComputeMaxCoordOnScenario then refuses it.
  if (m_Scenario) {
    if (const VELKIBErrorTypes code = VELTORSPowderBedScenarioBounds::CheckRange(*m_Scenario); code != eKIBNoError) {
      ResetToUninitialized();
      return code;
    }
  }
  if (const VELKIBErrorTypes code = ComputeMaxCoordOnScenario(); code != eKIBNoError) {
    ResetToUninitialized();
    return code;
  }

  m_ExactArithmetic = VELTORSPowderBedScenarioBounds::MakeArithmetic(GetExactArithmeticMode(), m_MaxCoord);

  try {
    // Declared outside the inner try, so the context is still alive while the VELError handler
    // runs.
    RPLTkCompatCtx context;
    try {
      m_LayerManager = std::make_unique<VELTORSPowderBedLayerManager>(m_Scenario);
      const std::uint64_t nbZIntervals = m_LayerManager->GetNbZIntervals();
      m_LayerRecords = MakeLayerStore(*m_LayerManager);
      m_Mesher.Reset(nbZIntervals);
      const VELTORSPowderBedLayerManager::ZIntervalRange intervals = m_LayerManager->GetAllZIntervals();
      for (std::uint64_t i = 0; i < nbZIntervals; ++i) {
        const VELTORSPowderBedLayerManager::ZInterval& interval = intervals.begin()[i];
        // The first and last intervals are left out because the message names a neighbour on each
        // side: of 4 intervals, only 1 and 2 are tested.
        if (interval.m_Ids.empty() && i > 0 && i + 1 < nbZIntervals) {
          VEL_LOG_WARNING("no layer melts z in [" << interval.m_Low << ", " << interval.m_High << "] (between layer "
                                                  << intervals.begin()[i - 1].m_Ids.back() << " and layer "
                                                  << intervals.begin()[i + 1].m_Ids.front()
                                                  << "): the stock stays empty there");
        }
      }
    } catch (VELError& error) {
      // Handled in the inner try so that a host error answers eKIBNullObject, not the
      // eKIBGeometryFailed of the outer handlers.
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
