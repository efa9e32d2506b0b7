/*
 * Keeps at most one owned error info and answers each query from it, or with a neutral value when
 * there is none. An empty m_info is the whole meaning of "ok"; no separate flag exists. New
 * information enters through setInfo, which also runs the callback, while clear and assignment
 * change the info silently.
 */
#include "veskcore/positioning/Error.h"

namespace veskcore {

namespace {
// Ends in a line feed like each line of ErrorInfo::getFullText, so callers can print either text
// the same way.
const wchar_t* const kNoErrorLine = L"No error.\n";
}  // namespace

Error::Error(ErrorCallback* callback) : m_callback(callback) {}

Error::Error(const Error& other)
    : m_info(other.m_info ? other.m_info->clone() : nullptr), m_callback(other.m_callback)
{
}

Error& Error::operator=(const Error& other)
{
    if (this != &other) {
        m_info.reset(other.m_info ? other.m_info->clone() : nullptr);
        m_callback = other.m_callback;
    }
    return *this;
}

Error::~Error() = default;

bool Error::isOk() const
{
    return !m_info;
}

void Error::clear()
{
    m_info.reset();
}

ErrorInfo* Error::getInfo() const
{
    return m_info.get();
}

void Error::setCallback(ErrorCallback* callback)
{
    m_callback = callback;
}

ErrorCallback* Error::getCallback() const
{
    return m_callback;
}

// The info is stored before the callback runs, so handleError can read it through the error it is
// given. A null info clears the error but still runs the callback.
void Error::setInfo(ErrorInfo* info)
{
    m_info.reset(info);
    if (m_callback != nullptr) {
        m_callback->handleError(this);
    }
}

std::wstring Error::getMessage() const
{
    return m_info ? m_info->getMessage() : kNoError;
}

std::wstring Error::getFullText() const
{
    return m_info ? m_info->getFullText() : kNoErrorLine;
}

std::wstring Error::toString() const
{
    return m_info ? m_info->toString() : kNoError;
}

std::wstring Error::getSource() const
{
    return m_info ? m_info->getSource() : std::wstring();
}

std::unique_ptr<WStringList> Error::getTexts() const
{
    return m_info ? m_info->getTexts() : std::make_unique<WStringList>();
}

Sint32 Error::getCategory() const
{
    return m_info ? m_info->getCategory() : 0;
}

Sint32 Error::getCode() const
{
    return m_info ? m_info->getCode() : 0;
}

Sint32 Error::getNativeCode() const
{
    return m_info ? m_info->getNativeCode() : 0;
}

Sint32 Error::getLine() const
{
    return m_info ? m_info->getLine() : 0;
}

}  // namespace veskcore
