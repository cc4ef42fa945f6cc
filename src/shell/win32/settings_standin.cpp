// settings_standin.cpp -- a stand-in for the settings program that games ship
// beside the engine: it appends the command line it was started with to
// qvsettings.log in its own folder and exits, so tests can see that and how
// the engine started it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char path[MAX_PATH + 32];
    DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    // Cut after the last separator, stepping over double-byte characters.
    char* cut = path;
    for (char* p = path; *p; p = ::CharNextA(p))
        if (*p == '\\' || *p == '/') cut = p + 1;
    std::strcpy(cut, "qvsettings.log");

    std::FILE* f = std::fopen(path, "ab");
    if (!f) return 2;
    std::fprintf(f, "%s\n", ::GetCommandLineA());
    std::fclose(f);
    return 0;
}
