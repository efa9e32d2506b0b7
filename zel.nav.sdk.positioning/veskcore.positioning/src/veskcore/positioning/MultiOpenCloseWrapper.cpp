/*
 * Makes open and close repeatable by remembering in m_bOpen whether the inner wrapper is open.
 * Calls are not counted: after two opens, a single close really closes.
 */
#include "veskcore/positioning/MultiOpenCloseWrapper.h"

namespace veskcore {

MultiOpenCloseWrapper::~MultiOpenCloseWrapper()
{
    MultiOpenCloseWrapper::releaseIO();
}

int MultiOpenCloseWrapper::open(utIO_o* hIO, Uint32 mode, Uint32 dataType)
{
    if (m_bOpen) {
        return 0;
    }
    const int result = FilterWrapper::open(hIO, mode, dataType);
    if (result >= 0) {
        // Set only on success, so a failed open can be tried again.
        m_bOpen = true;
    }
    return result;
}

int MultiOpenCloseWrapper::close(utIO_o* hIO)
{
    if (!m_bOpen) {
        return 0;
    }
    const int result = FilterWrapper::close(hIO);
    if (result >= 0) {
        // A failed close leaves the flag set, and a later close reaches the inner wrapper again.
        m_bOpen = false;
    }
    return result;
}

void MultiOpenCloseWrapper::releaseIO()
{
    // Closing needs the I/O object, so it comes before the base release.
    if (m_bOpen) {
        (void)utIOClose(getIO());
        m_bOpen = false;
    }
    FilterWrapper::releaseIO();
}

}  // namespace veskcore
