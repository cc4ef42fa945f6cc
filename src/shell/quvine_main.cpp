// quvine_main.cpp -- the entry point of quvine.exe.
#include "shell/startup.h"

int main(int argc, char** argv) { return shell::EngineMain(argc, argv); }
