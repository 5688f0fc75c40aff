// Prints the program's proxy variables as it is compiled with them, one a line, for the test that
// holds the scripts' reading of the list to it.
#include <iostream>

#include "fetch/proxy_variables.h"

int main() {
  for (const char* name : zab::fetch::kProxyVariables) std::cout << name << "\n";
  return 0;
}
