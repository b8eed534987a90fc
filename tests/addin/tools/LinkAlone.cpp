// The program that each library of the tools is linked into on its own
// (see CMakeLists.txt): the link is the test, so it needs no code of its own.
int main() { return 0; }
