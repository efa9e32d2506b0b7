// Sensor objects: the message ring (vpBuffer), the ISensorObject interface and the VPSensorObject
// template that buffers one sensor's typed messages between two calculation steps.
#pragma once

#include <cstdint>
#include <new>

#include "utmemory.h"
#include "utsem.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/records/vpsensormessage.h"
#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/vpdiag.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfileblock.h"
#include "zel/pos/vp/vpobject.h"
#include "zel/pos/vp/vpparamnames.h"

/// Ring entries of every template sensor object unless configured otherwise.
constexpr uint32_t VP_SENSOR_DEFAULT_ENTRIES = 140;
/// Largest "VPBUFFERSIZE" value; the ring holds twice the value.
constexpr uint32_t VP_SENSOR_MAX_BUFFERSIZE = 32767;
/// Largest frame: its length field is 16 bits.
constexpr uint32_t VP_FRAME_MAX_BYTES = 0xFFFF;
/// Runtime version of a sensor runtime block.
constexpr uint8_t VP_SENSOR_RUNTIME_VERSION = 0;
/// Runtime type that SaveRuntime writes.
constexpr uint8_t VP_SENSOR_RUNTIME_TYPE = 1;

/// The message ring. Positions are slots of the storage; the counts tell a full window from an
/// empty one (both have equal positions).
struct vpBuffer {
    uint8_t* pAlloc;      // the block from the memory object
    uint8_t* pFirst;      // first slot (aligned in pAlloc), null without storage
    uint8_t* pEnd;        // first slot + N elements
    uint8_t* pWrite;      // W: slot of the next put
    uint8_t* pProtect;    // P: read position at the last CreateVesk
    uint8_t* pRead;       // R: next message for the fusion layer
    uint8_t* pVeskEnd;    // E: write position at the last CreateVesk
    uint8_t* pVeskBegin;  // B: the window end before the last CreateVesk
    uint16_t ui16ElementSize;
    uint16_t ui16Entries;
    uint16_t ui16PutCount;   // K: puts since the last CreateVesk, modulo 65536
    uint8_t ui8Overflow;
    uint32_t ui32Stored;     // messages kept of the current interval
    uint32_t ui32Window;     // messages from B up to E
    uint32_t ui32Protected;  // messages from P up to E
    uint32_t ui32Unread;     // messages from R up to E
};

/// A second reader's position: the slot and the messages left up to E.
struct vpBufferCursor {
    uint8_t* pSlot;
    uint32_t ui32Left;
};

/// Allocates room for n + 2 elements when the ring has none; -1 on failure.
int vpBufferInit(vpBuffer* pBuffer, utMem_o* hMemory, uint32_t ui32Entries);
/// Frees the storage and clears the ring; -1 on failure (then nothing else changes).
int vpBufferFree(vpBuffer* pBuffer, utMem_o* hMemory);
/// Frees and re-creates empty with n entries: -1 when the free fails, -2 when the init fails.
int vpBufferChangeBufferSize(vpBuffer* pBuffer, utMem_o* hMemory, uint32_t ui32Entries);
/// Every position to the first slot, every count and the overflow flag cleared.
void vpBufferReset(vpBuffer* pBuffer);
/// The slot for the next put after the overflow rule, or null when no slot may be written.
uint8_t* vpBufferPutSlot(vpBuffer* pBuffer);
/// Counts the put and moves W on when the slot was written.
void vpBufferPutDone(vpBuffer* pBuffer, bool bStored);
/// Closes the window; returns the overflow flag of the interval and clears it.
bool vpBufferCloseWindow(vpBuffer* pBuffer);
/// The slot at R or null when nothing is unread; with bAdvance R moves on.
uint8_t* vpBufferPeek(vpBuffer* pBuffer, bool bAdvance);
/// Sets R back to a slot between P and R; -1 for any other pointer.
int vpBufferRewind(vpBuffer* pBuffer, const void* pSlot);
/// The second reader's start (P) and its next slot (null at E).
vpBufferCursor vpBufferStart(const vpBuffer* pBuffer);
uint8_t* vpBufferCursorNext(const vpBuffer* pBuffer, vpBufferCursor* pCursor);
/// The window from B.
vpBufferCursor vpBufferWindow(const vpBuffer* pBuffer);

/// The entry count for a "VPBUFFERSIZE" text: decimal, as unsigned 32 bits, at most 32767, times 2;
/// 0 for a value of 0.
uint32_t vpSensorEntriesFromText(const char* pszValue);
/// The entry count for a numeric "VPBUFFERSIZE": the low 15 bits, times 2.
uint32_t vpSensorEntriesFromValue(uint16_t ui16Value);

/// The operations of every sensor object (slots 7 to 15).
struct ISensorObject : VPObject {
    using VPObject::VPObject;

    virtual int Create(const utUtilities_t* pUtilities, VPDiag* pDiag, const char* pszName, utSem_o* hMessageLock) = 0;
    virtual int ProcessMessage(const ISensorMessage* pMsg) = 0;
    virtual int SkipVeskMsg() = 0;
    virtual int ClearBuffer() = 0;
    virtual int CreateVesk(uint32_t ui32Time) = 0;
    /// The current window as a frame in a new buffer from hMemory (the caller frees it). A window
    /// whose frame would pass 65535 bytes comes as several complete frames: the result is 1 while
    /// more frames of the window follow, then 0.
    virtual int WriteVeskToBuffer(utMem_o* hMemory, uint16_t* pNumBytes, uint8_t** ppData, uint16_t ui16Version) = 0;
    /// Puts every message of a frame of ui16Length bytes into the ring.
    virtual int ReadVeskFromBuffer(const uint8_t* pData, uint16_t ui16Length, uint8_t ui8Swap,
                                   const uint16_t* pVersion) = 0;
    virtual int SaveRuntime(uint8_t ui8Type, RawMemBuffer* pBuffer, uint16_t* pNumBytes, uint16_t ui16Version) = 0;
    virtual int RestoreRuntime(RawMemBuffer* pBuffer) = 0;
};

/// A sensor object over messages of type MsgT (a TSensorMsg) with signature Sig.
template <typename MsgT, uint16_t Sig>
class VPSensorObject : public ISensorObject {
public:
    using Message = MsgT;
    static constexpr uint16_t kSignature = Sig;

    VPSensorObject(VPObject* pParentObject, const char* pszDefaultName,
                   uint64_t ui64Entries = VP_SENSOR_DEFAULT_ENTRIES)
        : ISensorObject(Sig, pszDefaultName, pParentObject), hMessageLock(nullptr), pDiag(nullptr),
          ui64InitialEntries(ui64Entries), ring{}
    {
        ring.ui16ElementSize = static_cast<uint16_t>(sizeof(MsgT));
    }

    // ---- slots 7 to 15 ----

    int Create(const utUtilities_t* pUtilities, VPDiag* pDiagObject, const char* pszName,
               utSem_o* hMsgLock) override
    {
        if (pUtilities == nullptr) {
            return VP_ERR_FAIL(nullptr, VP_ERR_NO_UTILITIES, "pUtilities");
        }
        if (pUtilities->hMem == nullptr) {
            return VP_ERR_FAIL(nullptr, VP_ERR_NO_MEMORY, "hMemory");
        }
        ui16Signature = Sig;
        pDiag = pDiagObject;
        SetName(pszName);
        if (vpBufferInit(&ring, pUtilities->hMem, static_cast<uint32_t>(GetBufferSize(pUtilities->hMem))) < 0) {
            return VP_ERR_FAIL(nullptr, VP_ERR_RING, "vpBufferInit failed");
        }
        SetUtilities(pUtilities);
        hMessageLock = hMsgLock;
        return 0;
    }

    int ProcessMessage(const ISensorMessage* pMsg) override
    {
        const auto* pOwn = dynamic_cast<const MsgT*>(pMsg);
        return (pOwn != nullptr && vpBufferPutMsg(pOwn) == 0) ? 1 : 0;
    }

    int SkipVeskMsg() override
    {
        MsgT* pMsg = nullptr;
        return vpBufferVeskGetNext(&pMsg, 1);
    }

    int ClearBuffer() override
    {
        vpBufferReset(&ring);
        m_bFrameInProgress = false;
        return 1;
    }

    int CreateVesk(uint32_t ui32Time) override
    {
        if (ui16Signature != Sig) {
            return BadSignature();
        }
        UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, nullptr);
        UT_SEM_GUARD_OR_RETURN(messageLock, hMessageLock, nullptr);
        const bool bOverflow = vpBufferCloseWindow(&ring);
        m_bFrameInProgress = false;
        int iResult = 0;
        if (bOverflow) {
            iResult = vpDiagSetEvent(pDiag, VP_DIAG_SENSOR_OVERFLOW, static_cast<int32_t>(ui32Time));
            if (iResult < 0) {
                iResult = VP_ERR_TRACE(nullptr, iResult, "vpDiagSetEvent failed");
            }
        }
        iResult = messageLock.release(iResult);
        return objectLock.release(iResult);
    }

    int WriteVeskToBuffer(utMem_o* hMemory, uint16_t* pNumBytes, uint8_t** ppData, uint16_t ui16Version) override
    {
        (void)ui16Version;
        if (ui16Signature != Sig) {
            return BadSignature();
        }
        if (pNumBytes == nullptr || ppData == nullptr) {
            return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "pData");
        }
        UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, nullptr);
        return objectLock.release(WriteFrame(hMemory, pNumBytes, ppData));
    }

    int ReadVeskFromBuffer(const uint8_t* pData, uint16_t ui16Length, uint8_t ui8Swap,
                           const uint16_t* pVersion) override
    {
        if (ui16Signature != Sig) {
            return BadSignature();
        }
        if (pData == nullptr) {
            return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "pData");
        }
        UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, nullptr);
        return objectLock.release(ReadFrame(pData, ui16Length, ui8Swap, pVersion));
    }

    int SaveRuntime(uint8_t ui8Type, RawMemBuffer* pBuffer, uint16_t* pNumBytes, uint16_t ui16Version) override
    {
        (void)ui16Version;
        if (ui16Signature != Sig) {
            return BadSignature();
        }
        if (pNumBytes == nullptr) {
            return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "pNumBytes");
        }
        if (pBuffer == nullptr) {
            return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "pBuffer");
        }
        *pNumBytes = 0;
        if (ui8Type != VP_SENSOR_RUNTIME_TYPE) {
            return 0;
        }
        UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, nullptr);
        pBuffer->PutUint8(VP_SENSOR_RUNTIME_VERSION);
        pBuffer->PutUint16(ring.ui16Entries);
        saveClassRuntime(pBuffer);
        *pNumBytes = static_cast<uint16_t>(pBuffer->GetWritePosition());
        return objectLock.release(0);
    }

    int RestoreRuntime(RawMemBuffer* pBuffer) override
    {
        if (ui16Signature != Sig) {
            return BadSignature();
        }
        if (pBuffer == nullptr) {
            return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "pBuffer");
        }
        UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, nullptr);
        return objectLock.release(RestoreRing(pBuffer));
    }

    // ---- slots 16 to 28 ----

    virtual int GetBadSignatureCode() { return vpGetBadSignatureNumber(Sig); }

    /// Stores a copy of the message (message lock only).
    virtual int vpBufferPutMsg(const MsgT* pMsg)
    {
        if (pMsg == nullptr) {
            return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "pMsg");
        }
        UT_SEM_GUARD_OR_RETURN(messageLock, hMessageLock, nullptr);
        uint8_t* pSlot = vpBufferPutSlot(&ring);
        if (pSlot != nullptr) {
            new (pSlot) MsgT(*pMsg);
        }
        vpBufferPutDone(&ring, pSlot != nullptr);
        return messageLock.release(0);
    }

    /// The message at R, or null when the window is consumed; with ui8Advance R moves on.
    virtual int vpBufferVeskGetNext(MsgT** ppRetMsg, uint8_t ui8Advance)
    {
        if (ui16Signature != Sig) {
            return BadSignature();
        }
        if (ppRetMsg == nullptr) {
            return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "ppRetMsg");
        }
        UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, nullptr);
        *ppRetMsg = reinterpret_cast<MsgT*>(vpBufferPeek(&ring, ui8Advance != 0));
        return objectLock.release(0);
    }

    /// Sets R back to a message handed out before.
    virtual int vpBufferRewindVeskMsg(const MsgT* pMsg)
    {
        if (ui16Signature != Sig) {
            return BadSignature();
        }
        if (pMsg == nullptr) {
            return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "pMsg");
        }
        UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, nullptr);
        int iResult = 0;
        if (vpBufferRewind(&ring, pMsg) < 0) {
            iResult = VP_ERR_FAIL(nullptr, VP_ERR_RING, "vpBufferRewindVeskMsg failed");
        }
        return objectLock.release(iResult);
    }

    /// The second reader: the message at the cursor, the cursor moved on; null at E.
    virtual int vpBufferGetNextMsg(vpBufferCursor* pCursor, MsgT** ppMsg)
    {
        if (pCursor == nullptr || ppMsg == nullptr) {
            return VP_ERR_TRACE(nullptr, -1, "pCursor");
        }
        UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, nullptr);
        *ppMsg = reinterpret_cast<MsgT*>(vpBufferCursorNext(&ring, pCursor));
        return objectLock.release(0);
    }

    /// The start of the second reader (P).
    virtual int vpBufferGetVeskStart(vpBufferCursor* pStart)
    {
        UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, nullptr);
        if (pStart != nullptr) {
            *pStart = vpBufferStart(&ring);
        }
        return objectLock.release(0);
    }

    /// The entry count Create allocates.
    virtual int GetBufferSize(utMem_o* hMemory)
    {
        (void)hMemory;
        return static_cast<int>(ui64InitialEntries);
    }

    /// One message in frame form.
    virtual void writeMessage(const MsgT& msg, uint8_t** ppCursor, uint16_t* pCount) = 0;
    virtual void writeExtraHeader(uint8_t** ppCursor, uint16_t* pCount) { (void)ppCursor, (void)pCount; }
    virtual void writeExtraTrailer(uint8_t** ppCursor, uint16_t* pCount) { (void)ppCursor, (void)pCount; }
    /// Fills a message from its frame form; a wrong kind byte fails with 0x900F.
    virtual int readMessage(MsgT& msg, VPPayloadReader& reader, const uint16_t* pVersion) = 0;
    virtual int readExtraHeader(MsgT& msg, VPPayloadReader& reader, const uint16_t* pVersion)
    {
        (void)msg, (void)reader, (void)pVersion;
        return 0;
    }
    virtual int readExtraTrailer(MsgT& msg, VPPayloadReader& reader, const uint16_t* pVersion)
    {
        (void)msg, (void)reader, (void)pVersion;
        return 0;
    }

    // ---- slots 3 to 5 ----

    int Destroy() override
    {
        if (ui16Signature != Sig) {
            return BadSignature();
        }
        UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, nullptr);
        UT_SEM_GUARD_OR_RETURN(messageLock, hMessageLock, nullptr);
        ui16Signature = VP_SIG_NONE;
        int iResult = 0;
        if (vpBufferFree(&ring, utilities.hMem) < 0) {
            iResult = VP_ERR_FAIL(nullptr, VP_ERR_RING, "vpBufferFree failed");
        }
        iResult = messageLock.release(iResult);
        return objectLock.release(iResult);
    }

    int SetStringParam(const char* pszName, const char* pszValue) override
    {
        if (ui16Signature != Sig) {
            return BadSignature();
        }
        if (pszName == nullptr) {
            return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "Name");
        }
        if (pszValue == nullptr) {
            return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "Value");
        }
        const int iId = vpGetParamIdFromName(pszName);
        if (iId < 0) {
            return VP_ERR_FAIL(nullptr, VP_ERR_PARAM, pszName);  // the look-up has raised 0x9014
        }
        if (iId != VP_PARAM_BUFFERSIZE) {
            return SetClassStringParam(static_cast<uint16_t>(iId), pszValue);
        }
        return ResizeRing(vpSensorEntriesFromText(pszValue));
    }

    int SetpParam(uint16_t ui16ParamId, void* pValue) override
    {
        if (ui16Signature != Sig) {
            return BadSignature();
        }
        if (pValue == nullptr) {
            return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "pValue");
        }
        if (ui16ParamId != VP_PARAM_BUFFERSIZE) {
            return SetClassParam(ui16ParamId, pValue);
        }
        return ResizeRing(vpSensorEntriesFromValue(*static_cast<const uint16_t*>(pValue)));
    }

    /// The ring, for tests and for the classes that walk it.
    const vpBuffer& GetRing() const { return ring; }

protected:
    /// Parameters of the class beyond "VPBUFFERSIZE"; by default none.
    virtual int SetClassStringParam(uint16_t ui16ParamId, const char* pszValue)
    {
        (void)ui16ParamId, (void)pszValue;
        return VP_ERR_FAIL(nullptr, VP_ERR_PARAM, nullptr);
    }
    virtual int SetClassParam(uint16_t ui16ParamId, void* pValue)
    {
        (void)ui16ParamId, (void)pValue;
        return VP_ERR_FAIL(nullptr, VP_ERR_PARAM, nullptr);
    }
    /// Class fields of the runtime block (none by default).
    virtual void saveClassRuntime(RawMemBuffer* pBuffer) { (void)pBuffer; }
    virtual void restoreClassRuntime(RawMemBuffer* pBuffer) { (void)pBuffer; }
    /// Text of a runtime block whose version is not 0.
    virtual const char* RuntimeVersionText() const { return "Invalid runtime version"; }

    int BadSignature() { return VP_ERR_FAIL(nullptr, static_cast<uint32_t>(GetBadSignatureCode()), nullptr); }

public:
    utSem_o* hMessageLock;
    VPDiag* pDiag;
    uint64_t ui64InitialEntries;
    vpBuffer ring;

private:
    int ResizeRing(uint32_t ui32Entries)
    {
        if (ui32Entries == 0) {
            return VP_ERR_FAIL(nullptr, VP_ERR_PARAM, "Invalid range for VPBUFFERSIZE");
        }
        UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, nullptr);
        UT_SEM_GUARD_OR_RETURN(messageLock, hMessageLock, nullptr);
        int iResult = 0;
        if (ui32Entries != ring.ui16Entries) {
            if (vpBufferChangeBufferSize(&ring, utilities.hMem, ui32Entries) < 0) {
                iResult = VP_ERR_FAIL(nullptr, VP_ERR_RING, "vpBufferChangeBufferSize failed");
            }
            m_bFrameInProgress = false;
        }
        iResult = messageLock.release(iResult);
        return objectLock.release(iResult);
    }

    // Bytes of one message in frame form.
    uint32_t MessageSize(const MsgT& msg)
    {
        uint8_t* pNull = nullptr;
        uint16_t ui16Count = 0;
        writeMessage(msg, &pNull, &ui16Count);
        return ui16Count;
    }

    uint32_t FrameOverhead()
    {
        uint8_t* pNull = nullptr;
        uint16_t ui16Header = 0;
        uint16_t ui16Trailer = 0;
        writeExtraHeader(&pNull, &ui16Header);
        writeExtraTrailer(&pNull, &ui16Trailer);
        return static_cast<uint32_t>(ui16Header) + ui16Trailer;
    }

    // The next frame of the window: as many messages as fit in 65535 bytes (at least one).
    int WriteFrame(utMem_o* hMemory, uint16_t* pNumBytes, uint8_t** ppData)
    {
        if (!m_bFrameInProgress) {
            m_frameCursor = vpBufferWindow(&ring);
        }
        const uint32_t ui32Overhead = m_frameCursor.ui32Left > 0 ? FrameOverhead() : 0;
        size_t size = sizeof(uint16_t) + ui32Overhead;
        uint32_t ui32Count = 0;
        vpBufferCursor walk = m_frameCursor;
        while (const uint8_t* pSlot = vpBufferCursorNext(&ring, &walk)) {
            const uint32_t ui32Size = MessageSize(*reinterpret_cast<const MsgT*>(pSlot));
            if (ui32Count > 0 && size + ui32Size > VP_FRAME_MAX_BYTES) {
                break;
            }
            size += ui32Size;
            ++ui32Count;
        }
        void* pBlock = nullptr;
        const int iAlloc = utMemAlloc(hMemory, 1, static_cast<uint32_t>(size), &pBlock);
        if (iAlloc < 0) {
            return VP_ERR_TRACE(nullptr, iAlloc, "utMemAlloc failed");
        }
        uint8_t* pCursor = static_cast<uint8_t*>(pBlock);
        uint16_t ui16Count = 0;
        vpWriteUint16(static_cast<uint16_t>(ui32Count), &pCursor, &ui16Count);
        if (ui32Count > 0) {
            writeExtraHeader(&pCursor, &ui16Count);
            for (uint32_t i = 0; i < ui32Count; ++i) {
                writeMessage(*reinterpret_cast<const MsgT*>(vpBufferCursorNext(&ring, &m_frameCursor)), &pCursor,
                             &ui16Count);
            }
            writeExtraTrailer(&pCursor, &ui16Count);
        }
        *pNumBytes = static_cast<uint16_t>(pCursor - static_cast<uint8_t*>(pBlock));
        *ppData = static_cast<uint8_t*>(pBlock);
        m_bFrameInProgress = m_frameCursor.ui32Left > 0;
        return m_bFrameInProgress ? 1 : 0;
    }

    int ReadFrame(const uint8_t* pData, uint16_t ui16Length, uint8_t ui8Swap, const uint16_t* pVersion)
    {
        VPPayloadReader reader(pData, ui16Length, ui8Swap);
        const uint16_t ui16Count = reader.U16();
        if (reader.Failed()) {
            return VP_ERR_FAIL(nullptr, VP_ERR_FILE, "frame shorter than its count");
        }
        MsgT msg;
        if (ui16Count != 0) {
            const int iHeader = readExtraHeader(msg, reader, pVersion);
            if (iHeader != 0) {
                return iHeader;
            }
        }
        for (uint16_t i = 0; i < ui16Count; ++i) {
            msg = MsgT();
            const int iRead = readMessage(msg, reader, pVersion);
            if (iRead != 0) {
                return iRead;
            }
            if (reader.Failed()) {
                return VP_ERR_FAIL(nullptr, VP_ERR_FILE, "message count reaches past the frame");
            }
            const int iPut = vpBufferPutMsg(&msg);
            if (iPut < 0) {
                return VP_ERR_TRACE(nullptr, iPut, "FileRead failed in file read");
            }
        }
        if (ui16Count != 0) {
            const int iTrailer = readExtraTrailer(msg, reader, pVersion);
            if (iTrailer != 0) {
                return iTrailer;
            }
        }
        if (reader.Failed()) {
            return VP_ERR_FAIL(nullptr, VP_ERR_FILE, "message count reaches past the frame");
        }
        return 0;
    }

    int RestoreRing(RawMemBuffer* pBuffer)
    {
        const uint8_t ui8Version = pBuffer->GetUint8();
        if (!pBuffer->ReadFailed() && ui8Version != VP_SENSOR_RUNTIME_VERSION) {
            return VP_ERR_FAIL(nullptr, VP_ERR_FILE, RuntimeVersionText());
        }
        const uint16_t ui16Entries = pBuffer->GetUint16();
        restoreClassRuntime(pBuffer);
        if (pBuffer->ReadFailed()) {
            return VP_ERR_FAIL(nullptr, VP_ERR_FILE, "sensor runtime block too short");
        }
        if (ui16Entries == 0) {
            return VP_ERR_FAIL(nullptr, VP_ERR_VALUE, "Invalid range for VPBUFFERSIZE");
        }
        UT_SEM_GUARD_OR_RETURN(messageLock, hMessageLock, nullptr);
        int iResult = 0;
        if (ui16Entries != ring.ui16Entries) {
            if (vpBufferChangeBufferSize(&ring, utilities.hMem, ui16Entries) < 0) {
                iResult = VP_ERR_FAIL(nullptr, VP_ERR_RING, "vpBufferChangeBufferSize failed");
            }
            m_bFrameInProgress = false;
        }
        return messageLock.release(iResult);
    }

    bool m_bFrameInProgress = false;
    vpBufferCursor m_frameCursor{};
};
