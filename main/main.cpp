// The entry of the POS process.
#include "process/PosProcess.h"

int main(int argc, char** argv) { return pos_process::runPos(argc, argv); }
