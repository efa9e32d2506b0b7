// Default bodies of the user and hybrid map service interfaces: each reports that it is not implemented.
#include <string>

#include "zel/common/errors/NotImplementedException.h"
#include "zel/nav/middleware/interface/registration/HybridMapService.h"
#include "zel/nav/middleware/interface/registration/User.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace registration {

namespace {

// Defines the default bodies of two separate interfaces, User and HybridMapService, which share
// one throwing helper. Each body passes its own method name, and the helper joins the prefix of
// the class, the name and the suffix into the message of a NotImplementedException. No body
// changes any state, so the calls made before it have no influence on the outcome.
const char* const kUserPrefix = "zel::nav::middleware::interface::registration::User::";
const char* const kServicePrefix = "zel::nav::middleware::interface::registration::HybridMapService::";
const char* const kSuffix = "() not implemented!";

// For the User prefix and "setCancel" the message ends in "registration::User::setCancel() not
// implemented!". The prefix becomes a std::string first, since raw char pointers cannot be added.
[[noreturn]] void notImplemented(const char* prefix, const char* operation) {
    throw zel::common::errors::NotImplementedException(std::string(prefix) + operation + kSuffix);
}

// Must be noreturn as well, because the bodies with an int, bool or std::uint8_t result call it
// and have no return statement.
[[noreturn]] void serviceNotImplemented(const char* operation) { notImplemented(kServicePrefix, operation); }

}  // namespace

void User::setCancel() { notImplemented(kUserPrefix, "setCancel"); }
void User::clearCancel() { notImplemented(kUserPrefix, "clearCancel"); }

int HybridMapService::requestRegion() { serviceNotImplemented("requestRegion"); }
void HybridMapService::activateRegion() { serviceNotImplemented("activateRegion"); }
void HybridMapService::deactivateRegion() { serviceNotImplemented("deactivateRegion"); }
int HybridMapService::releaseRegion() { serviceNotImplemented("releaseRegion"); }
void HybridMapService::registerGlobalStatusListener() { serviceNotImplemented("registerGlobalStatusListener"); }
void HybridMapService::unregisterGlobalStatusListener() { serviceNotImplemented("unregisterGlobalStatusListener"); }
void HybridMapService::requestDomainWithoutLock() { serviceNotImplemented("requestDomainWithoutLock"); }
void HybridMapService::activateDomain() { serviceNotImplemented("activateDomain"); }
void HybridMapService::deactivateDomain() { serviceNotImplemented("deactivateDomain"); }
int HybridMapService::removeDomain() { serviceNotImplemented("removeDomain"); }
int HybridMapService::getDomainStatus() { serviceNotImplemented("getDomainStatus"); }
// Throws instead of answering false, so a missing override is not mistaken for an unlocked domain.
bool HybridMapService::isDomainLocked() { serviceNotImplemented("isDomainLocked"); }
// Yields neither kMainDatabase nor kFallbackDatabase; the link id is not examined.
std::uint8_t HybridMapService::getDatabaseType(const types::routing::GlobalLinkId&) {
    serviceNotImplemented("getDatabaseType");
}
bool HybridMapService::hasDatabase() { serviceNotImplemented("hasDatabase"); }
void HybridMapService::factoryReset() { serviceNotImplemented("factoryReset"); }

}  // namespace registration
}}}}  // namespace zel::nav::middleware::interface
