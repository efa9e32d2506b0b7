// A filter wrapper that opens its inner wrapper once and closes it once, however often it is asked.
#pragma once

#include "veskcore/positioning/FilterWrapper.h"

namespace veskcore {

class MultiOpenCloseWrapper : public FilterWrapper {
public:
    explicit MultiOpenCloseWrapper(IVeskIOWrapper* inner) : FilterWrapper(inner) {}
    ~MultiOpenCloseWrapper() override;

    /// 0 without opening again while open.
    int open(utIO_o* hIO, Uint32 mode, Uint32 dataType) override;
    /// 0 while not open.
    int close(utIO_o* hIO) override;
    /// Closes an open inner wrapper first.
    void releaseIO() override;

    bool isOpen() const { return m_bOpen; }

private:
    bool m_bOpen = false;
};

}  // namespace veskcore
