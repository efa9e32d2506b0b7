// The exception line of the map access on standard output.
#include "zel/pos/vp/vpndsmap.h"

#include <iostream>

namespace vpnds {

namespace {
const char* const kTxtPrefix = "Pos-DB-NDS: ";
const char* const kTxtCaught = " Caught exc.: ";
}  // namespace

void printCaught(const char* pszOperation, const std::exception& e, const char* pszSuffix)
{
    std::cout << kTxtPrefix << pszOperation << kTxtCaught << e.what() << pszSuffix << std::endl;
}

}  // namespace vpnds
