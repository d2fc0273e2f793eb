// Saves the store at argv[1] over and over, alternating between two
// contents, until it is killed.
#include <string>

#include "UnitMemIni.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int sections = std::stoi(argv[2]);
  TMemIniFile ini(argv[1]);
  for (unsigned round = 0;; ++round) {
    const std::string variant = round % 2 ? "B" : "A";
    for (int s = 0; s < sections; ++s)
      for (int k = 0; k < 20; ++k)
        ini.WriteString("Item " + std::to_string(s), "Key" + std::to_string(k), variant + std::string(40, 'v'));
    ini.UpdateFile();
  }
}
