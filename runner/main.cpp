#include "runner_entry.h"

int main(int argc, char** argv) { return tarvo::runRunner(argc, argv); }
