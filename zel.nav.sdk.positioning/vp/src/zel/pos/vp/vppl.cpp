// PL: construction and destruction of the map-matching object.
#include "zel/pos/vp/vppl.h"

#include "zel/pos/vp/vpsignatures.h"

PL::PL(VPObject* pOwner) : VPObject(VP_SIG_NONE, VP_NAME_PL, pOwner)
{
}

int PL::Destroy()
{
    ui16Signature = VP_SIG_NONE;
    return 0;
}
