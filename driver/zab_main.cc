#include "driver/run.h"

int main() { return zab::driver::run(zab::driver::system_environment()); }
