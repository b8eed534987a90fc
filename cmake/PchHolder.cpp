// The holder of a shared precompiled header (see QvHelpers.cmake): a program
// that does nothing, built with the flags of the programs that reuse it.
int main() { return 0; }
