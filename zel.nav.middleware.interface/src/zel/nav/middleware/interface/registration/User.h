// Map user in whose name a plug-in creates its query objects.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_REGISTRATION_USER_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_REGISTRATION_USER_H

#include <string>

#include "zel/common/props/Uncopyable.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace registration {

class User : public zel::common::props::Uncopyable {
public:
    virtual ~User() = default;

    /// The user's text (its name).
    virtual const std::string& getName() const = 0;
    virtual int getUserId() const = 0;
    virtual void attach(int value) = 0;
    virtual void detach(int value) = 0;

    // Default bodies throw NotImplementedException.
    virtual void setCancel();
    virtual void clearCancel();
};

}  // namespace registration
}}}}  // namespace zel::nav::middleware::interface

#endif
