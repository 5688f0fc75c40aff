// A program that loads each DLL named on its command line by name, as a program without any
// protection does. Run beside planted DLLs, it shows that the loader in use does take each of them
// from the program's folder: without that, a test that the real program does not would prove
// nothing. Exit status 1 when a name cannot be loaded at all.
#include <windows.h>

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    if (LoadLibraryA(argv[i]) == nullptr) status = 1;
  }
  return status;
}
