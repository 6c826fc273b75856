#include <windows.h>

// Loading the library registers nothing; the host calls Tama::InitTamaDll when
// it wants the cards.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
