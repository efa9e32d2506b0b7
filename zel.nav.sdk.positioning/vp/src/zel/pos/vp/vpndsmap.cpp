// The exception line of the map access on standard output.
#include "zel/pos/vp/vpndsmap.h"
#include "zel/pos/vp/vptexts.h"

#include <iostream>

namespace vpnds {

namespace {
}  // namespace

void printCaught(const char* pszOperation, const std::exception& e, const char* pszSuffix)
{
    std::cout << VP_TXT_NDS_PREFIX << pszOperation << VP_TXT_CAUGHT << e.what() << pszSuffix << std::endl;
}

}  // namespace vpnds
