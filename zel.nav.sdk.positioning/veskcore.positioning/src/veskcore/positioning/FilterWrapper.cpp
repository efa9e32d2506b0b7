/*
 * Puts a second I/O object in front of an inner wrapper and passes each operation on to the inner
 * wrapper's I/O object. attach and detach keep the two in step, and m_bAttached is set only when
 * both are ready. The callbacks ignore the handle they receive and ask for the inner one on each
 * call, so a derived class can override single callbacks and leave the rest forwarding.
 */
#include "veskcore/positioning/FilterWrapper.h"

namespace veskcore {

FilterWrapper::FilterWrapper(IVeskIOWrapper* inner) : m_pInner(inner) {}

bool FilterWrapper::attach(bool binary, const utUtilities_t& utilities)
{
    if (m_bAttached || !createIO(binary, utilities)) {
        return false;
    }
    // If the inner wrapper is missing or refuses, the own I/O object just created is released, so
    // a failed attach leaves nothing behind and can be repeated.
    if (m_pInner == nullptr || !m_pInner->attach(binary, utilities)) {
        releaseIO();
        return false;
    }
    m_bAttached = true;
    return true;
}

bool FilterWrapper::detach()
{
    if (!m_bAttached) {
        return false;
    }
    // The own I/O object goes first: closing it may still write through the inner one.
    releaseIO();
    m_bAttached = false;
    // Needs no null check: m_bAttached becomes true only after an inner wrapper has attached.
    return m_pInner->detach();
}

void FilterWrapper::flush()
{
    if (m_pInner != nullptr) {
        m_pInner->flush();
    }
}

void FilterWrapper::setWrapperId(Uint32 id)
{
    if (m_pInner != nullptr) {
        m_pInner->setWrapperId(id);
    }
}

Uint32 FilterWrapper::getWrapperId() const
{
    return m_pInner != nullptr ? m_pInner->getWrapperId() : 0;
}

void FilterWrapper::setGeneration(Uint32 generation)
{
    if (m_pInner != nullptr) {
        m_pInner->setGeneration(generation);
    }
}

Uint32 FilterWrapper::getGeneration() const
{
    return m_pInner != nullptr ? m_pInner->getGeneration() : 0;
}

std::string FilterWrapper::getFileName() const
{
    return m_pInner != nullptr ? m_pInner->getFileName() : std::string();
}

bool FilterWrapper::takesWrites() const
{
    // Without an inner wrapper the answer is true, unlike the other queries, which fall back to 0,
    // an empty name or null.
    return m_pInner == nullptr || m_pInner->takesWrites();
}

utIO_o* FilterWrapper::innerIO() const
{
    return m_pInner != nullptr ? m_pInner->getIO() : nullptr;
}

int FilterWrapper::open(utIO_o*, Uint32 mode, Uint32)
{
    // Only the mode is passed on; the data type argument is not used.
    return utIOOpen(innerIO(), mode);
}

int FilterWrapper::close(utIO_o*)
{
    return utIOClose(innerIO());
}

int FilterWrapper::read(utIO_o*, void* pBuffer, Uint32 size, Uint32 count)
{
    return utIOReadBlock(innerIO(), pBuffer, size, count);
}

int FilterWrapper::write(utIO_o*, const void* pData, Uint32 size, Uint32 count)
{
    return utIOWriteBlock(innerIO(), pData, size, count);
}

int FilterWrapper::setPosition(utIO_o*, Uint32 origin, Sint32 offset)
{
    return utIOSetPosition(innerIO(), origin, offset);
}

int FilterWrapper::getPosition(utIO_o*, Sint32* pPosition)
{
    return utIOGetPosition(innerIO(), pPosition);
}

int FilterWrapper::readToDelimiter(utIO_o*, void* pBuffer, Uint16 maximum, Uint8 delimiter)
{
    return utIOReadToDelimiter(innerIO(), pBuffer, maximum, delimiter);
}

// Higher generations come first: 5 sorts before 3. Null sorts after every wrapper, and equal
// generations or two nulls give false both ways, as a sort comparison requires.
bool FilterWrapper::generationBefore(const IVeskIOWrapper* a, const IVeskIOWrapper* b)
{
    if (b == nullptr) {
        return a != nullptr;
    }
    return a != nullptr && b->getGeneration() < a->getGeneration();
}

}  // namespace veskcore
