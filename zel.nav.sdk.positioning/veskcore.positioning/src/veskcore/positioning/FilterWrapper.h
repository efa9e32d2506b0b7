// An I/O wrapper whose own I/O object forwards every callback to another wrapper's I/O object.
#pragma once

#include "veskcore/positioning/IVeskIOWrapper.h"

namespace veskcore {

class FilterWrapper : public IVeskIOWrapper {
public:
    /// inner is not owned.
    explicit FilterWrapper(IVeskIOWrapper* inner);
    /// Destroys the own I/O object; the inner wrapper stays attached.
    ~FilterWrapper() override = default;

    /// Creates the own I/O object, then attaches the inner wrapper; false when already attached.
    bool attach(bool binary, const utUtilities_t& utilities) override;
    /// Releases the own I/O object (closing an open one through the inner wrapper), then detaches
    /// the inner wrapper and returns its result; false when not attached.
    bool detach() override;

    // Identifier, generation and name live in the inner wrapper.
    void flush() override;
    void setWrapperId(Uint32 id) override;
    Uint32 getWrapperId() const override;
    void setGeneration(Uint32 generation) override;
    Uint32 getGeneration() const override;
    std::string getFileName() const override;
    bool takesWrites() const override;

    int open(utIO_o* hIO, Uint32 mode, Uint32 dataType) override;
    int close(utIO_o* hIO) override;
    int read(utIO_o* hIO, void* pBuffer, Uint32 size, Uint32 count) override;
    int write(utIO_o* hIO, const void* pData, Uint32 size, Uint32 count) override;
    int setPosition(utIO_o* hIO, Uint32 origin, Sint32 offset) override;
    int getPosition(utIO_o* hIO, Sint32* pPosition) override;
    int readToDelimiter(utIO_o* hIO, void* pBuffer, Uint16 maximum, Uint8 delimiter) override;

    IVeskIOWrapper* getInner() const { return m_pInner; }
    /// The inner wrapper's I/O object; null without an inner wrapper.
    utIO_o* innerIO() const;

    /// Restore order: a before b when b is null, or when b's generation is lower than a's.
    static bool generationBefore(const IVeskIOWrapper* a, const IVeskIOWrapper* b);

private:
    IVeskIOWrapper* m_pInner;
    bool m_bAttached = false;
};

}  // namespace veskcore
