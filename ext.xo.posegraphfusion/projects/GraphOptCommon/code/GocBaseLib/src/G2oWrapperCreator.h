// Makes and deletes the graph maintainer's optimiser wrapper; tests put their own wrapper class in.
#pragma once

#include "G2OWrapper.h"
#include "G2OWrapperParams.h"

namespace goc::lib {

class IG2oWrapperCreator {
public:
    virtual ~IG2oWrapperCreator() = default;
    /// A new wrapper with its solver built.
    virtual G2OWrapper* create(const G2OWrapperParams& params) = 0;
    /// Deletes the wrapper; nothing for null.
    virtual void destroy(G2OWrapper* wrapper) = 0;
};

template <typename Wrapper>
class G2oWrapperCreator : public IG2oWrapperCreator {
public:
    /// The creator the graph maintainer uses when it is given none.
    static G2oWrapperCreator& instance()
    {
        static G2oWrapperCreator creator;
        return creator;
    }

    G2OWrapper* create(const G2OWrapperParams& params) override { return new Wrapper(params, true); }
    void destroy(G2OWrapper* wrapper) override { delete wrapper; }
};

}  // namespace goc::lib
