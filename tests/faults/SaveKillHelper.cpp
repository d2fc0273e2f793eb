// Saves the store at argv[1] over and over, alternating between two
// contents, until it is killed.
#include <string>

#include "SaveKillContent.h"
#include "UnitMemIni.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int sections = std::stoi(argv[2]);
  TMemIniFile ini(argv[1]);
  for (unsigned round = 0;; ++round) {
    FillSections(ini, sections, round % 2 ? "B" : "A");
    ini.UpdateFile();
  }
}
