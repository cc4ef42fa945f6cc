// updater_main.cpp -- the update program. It does nothing yet.
int main() { return 0; }
