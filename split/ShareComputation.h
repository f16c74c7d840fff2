#pragma once
// The share computation: each of the nine reserve quantities of the working set's current row
// becomes the share percentage of the matching old value, computed in 80-bit extended precision
// with the share fraction rounded once to double; the five attributes are copied.
#include <functional>
#include <string>
#include <string_view>

#include "platform/ClientDataSet.h"

namespace split {

// The product written for one quantity: percent/100 rounded to double, times the old value as an
// extended number, as number text.
std::string ShareText(std::int32_t percent, std::string_view oldValueText);

// oldValue(i) gives the text of the old-value edit for OldValueColumns()[i] at the moment it is
// needed; oldValuesUnitId names the unit whose row they were taken from. Stops at the first
// conversion error, which names the unit and the quantity; what was set before it stays set.
// Refuses a working set that was never prepared.
void ComputeShare(platform::ClientDataSet& workingSet, std::string_view percentText,
                  const std::function<std::string(int)>& oldValue,
                  std::string_view oldValuesUnitId = {});

}  // namespace split
