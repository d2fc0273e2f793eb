#pragma once

#include <deque>
#include <memory>

#include "UnitBaseMonitorItem.h"

// One history shown by several views of the status panel. They refer to it
// rather than copy it: a replayed log can hold a million results.
using TSharedHistory = std::shared_ptr<const std::deque<TstatusInfo>>;
