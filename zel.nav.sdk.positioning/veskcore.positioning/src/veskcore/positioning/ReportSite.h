// A framework report's code and source line, and the one call that raises it.
#pragma once

#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/VeskTypes.h"

namespace veskcore {

struct ReportSite {
    Sint32 code;
    Sint32 line;
};

/// Reports an Info (a category class) of the site, without source text, to pError.
template <typename Info>
void reportAt(Error* pError, const ReportSite& site, Sint32 nativeCode = 0, const Error* cause = nullptr,
              const WStringList& parameters = WStringList())
{
    Error::report(pError, new Info(site.code, nativeCode, nullptr, site.line, parameters, cause));
}

}  // namespace veskcore
