// The Mixora main program.
#include "uProgramStart.h"

int main(int argc, char** argv) {
    return RunMixora(argc, argv);
}
