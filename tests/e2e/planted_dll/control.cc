// A program that imports WinHTTP the ordinary way, as a program without any protection does. Run
// beside a planted winhttp.dll, it shows that the loader in use does take a DLL from the
// program's folder: without that, a test that the real program does not would prove nothing.
#include <windows.h>
#include <winhttp.h>

int main() { return WinHttpCheckPlatform() ? 0 : 1; }
