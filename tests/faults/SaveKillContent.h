#pragma once

#include <string>

#include "UnitMemIni.h"

// Sets every value of every section to variant: the helper that saves while
// being killed and the test that reads its file back must agree on the text.
inline void FillSections(TMemIniFile& ini, int sections, const std::string& variant) {
  for (int s = 0; s < sections; ++s)
    for (int k = 0; k < 20; ++k)
      ini.WriteString("Item " + std::to_string(s), "Key" + std::to_string(k), variant + std::string(40, 'v'));
}
