/*
 * Builds the service object and starts it: ServiceStart brings up stores, mail and items in order,
 * then forwards each connection state the checker reports to ApplyLocalNetState over the item
 * registry.
 */
#include "UnitService.h"

#include "OwnerThread.h"
#include "UnitLocalChecker.h"
#include "UnitPublicFunctions.h"
#include "UnitRegularMail.h"
#include "UnitTMailTemplate.h"

THvService::THvService(TOwnerThread& owner) : owner_(owner) {}

THvService::~THvService() = default;

void THvService::ServiceStart() {
  OpenStores();
  FillMailVariables();
  regularMail_ = std::make_unique<TRegularMail>(owner_);
  LoadAllItems(MonitorItems);
  // reset() destroys any earlier checker before the new one is built, so two never exist at once.
  LocalNetChecker.reset();
  LocalNetChecker = std::make_unique<TLocalNetChecker>();
  LocalNetChecker->OnStateChange = [this](uint8_t state) { LocalNetStateChanged(state); };
  LocalNetChecker->NotifyState();
}

void THvService::LocalNetStateChanged(uint8_t state) { ApplyLocalNetState(state, MonitorItems); }
