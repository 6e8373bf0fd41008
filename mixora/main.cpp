// The Mixora main program.
#include "uPlayoutCommand.h"
#include "uProgramStart.h"

int main(int argc, char** argv) {
    // "--help", the automatic DJ without a window and a mistyped command line end here.
    if (IsPlayoutCommandLine(argc, argv))
        return RunPlayoutCommandLine(argc, argv);
    return RunMixora(argc, argv);
}
