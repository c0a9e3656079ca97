#pragma once
/// Settings of a stock's initialisation (`VELBRENStock::InitializeStock`): the kind of stock and
/// the build scenario it simulates. The scenario is borrowed: it must outlive the stock's use of
/// it (the stock's layer manager also holds one counted reference while it lives).
class VELKIBPowderBedScenario;

class VELKIBNewStockSettings {
public:
  enum StockKind : int { ePowderBedStock = 0 };

  VELKIBNewStockSettings() = default;
  explicit VELKIBNewStockSettings(VELKIBPowderBedScenario* iScenario) : m_Scenario(iScenario) {}

  VELKIBPowderBedScenario* GetScenario() const { return m_Scenario; }
  void SetScenario(VELKIBPowderBedScenario* iScenario) { m_Scenario = iScenario; }
  StockKind GetStockKind() const { return m_StockKind; }

private:
  VELKIBPowderBedScenario* m_Scenario = nullptr;
  StockKind m_StockKind = ePowderBedStock;
};
