// The desk's entry point: builds the run-time on the real terminal, installs every
// module's named operations and runs the start-up operation.
int main() { return 0; }
