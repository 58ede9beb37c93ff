// Entry point of teskmfd; the command line is handled in the app module.
int main() { return 0; }
