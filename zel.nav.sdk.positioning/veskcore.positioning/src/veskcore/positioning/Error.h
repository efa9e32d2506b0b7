// The framework's error object: holds the last reported error information; the per-thread registry.
#pragma once

#include <memory>
#include <string>

#include "veskcore/positioning/ErrorCallback.h"
#include "veskcore/positioning/ErrorInfo.h"
#include "veskcore/positioning/VeskTypes.h"

namespace veskcore {

/// The native id of a thread, as the thread port hands it out.
using NativeThreadId = std::uint64_t;

/// Not locked: an Error belongs to one caller at a time.
class Error {
public:
    /// Forwards to the process-wide current default callback, one call at a time.
    class DefaultErrorCallback : public ErrorCallback {
    public:
        void handleError(Error* pError) override;
    };

    /// The initial default callback: prints kUnhandledFormat with the message to standard error,
    /// logs it at Error on kLoggerName and returns; the reporting thread goes on.
    class InitialDefaultErrorCallback : public ErrorCallback {
    public:
        /// The message goes out as UTF-8, so that standard error stays a byte stream.
        static constexpr const char* kUnhandledFormat = "Unhandled error! [%s]\n";
        static constexpr const char* kLoggerName = "sdk.pos.vesk";

        void handleError(Error* pError) override;
    };

    static constexpr const wchar_t* kNoError = L"No error.";
    static constexpr const char* kNoRegistryText = "Fatal: No global error objects registered!\n";
    static constexpr const char* kNoEntryText = "No global error registered for thread!\n";

    explicit Error(ErrorCallback* callback = nullptr);
    /// The info is cloned, the callback pointer copied.
    Error(const Error& other);
    Error& operator=(const Error& other);
    ~Error();

    bool isOk() const;
    void clear();
    /// The info, still owned by this error; null when clear.
    ErrorInfo* getInfo() const;
    void setCallback(ErrorCallback* callback);
    ErrorCallback* getCallback() const;
    /// Deletes the old info, takes ownership of info, then calls the callback (if any) with this.
    void setInfo(ErrorInfo* info);

    /// Hands info (ownership passes) to target; a null target means the calling thread's
    /// registered error, or the process-wide fallback error when the thread registered none. A
    /// thread registered with a null error drops the info.
    static void report(Error* target, ErrorInfo* info);

    /// The info's texts; kNoError (with "\n" for the full text) when clear.
    std::wstring getMessage() const;
    std::wstring getFullText() const;
    std::wstring toString() const;
    /// The info's source; "" when clear.
    std::wstring getSource() const;
    /// The info's texts; an empty list when clear.
    std::unique_ptr<WStringList> getTexts() const;
    /// The info's numbers; 0 when clear.
    Sint32 getCategory() const;
    Sint32 getCode() const;
    Sint32 getNativeCode() const;
    Sint32 getLine() const;

    /// Maps the thread to error (not owned), replacing an earlier registration.
    static void registerGlobalError(Error* error);
    static void registerGlobalError(Error* error, NativeThreadId thread);
    static void unregisterGlobalError();
    static void unregisterGlobalError(NativeThreadId thread);
    static bool hasGlobalError();
    static bool hasGlobalError(NativeThreadId thread);
    /// The calling thread's registered error; without one prints kNoRegistryText or kNoEntryText
    /// to standard error and returns null.
    static Error* getGlobalError();
    /// Deletes the registry with all its entries.
    static void clearGlobalErrors();

    static void setDefaultErrorCallback(ErrorCallback* callback);
    static ErrorCallback* getDefaultErrorCallback();

private:
    std::unique_ptr<ErrorInfo> m_info;
    ErrorCallback* m_callback;
};

}  // namespace veskcore
