/*
 * Builds exceptions that carry their message, stack-trace text and a flat list of causes, nearest
 * first. The constructor clones the given cause and takes over that cause's own list, so what can
 * print the chain in one loop without recursion. Copies share the cause objects through shared
 * pointers.
 */
#include "zel/common/errors/BaseException.h"

#include <sstream>

#include "zel/common/errors/StackTrace.h"

namespace zel::common::errors {

const char* const BaseException::kNoStackTrace = "no stacktrace";
const char* const BaseException::kCausedBy = "Caused by: \n";

BaseException::BaseException(const std::string& message, const BaseException* cause, bool suppressStackTrace)
    : m_message(message), m_stackTrace(kNoStackTrace)
{
    if (!suppressStackTrace) {
        StackFrameList frames;
        captureStackTrace(frames);
        std::ostringstream trace;
        trace << "\n";
        printStackTrace(frames, trace, false);
        m_stackTrace = trace.str();
    }
    if (cause != nullptr) {
        CauseRef direct(cause->clone());
        m_causes.push_back(direct);
        m_causes.insert(m_causes.end(), cause->m_causes.begin(), cause->m_causes.end());
        // The clone brought along its own cause list, which now stands in this object's list;
        // clearing it keeps the chain flat. A cause A with cause B gives {A, B}, and the original
        // A keeps its B.
        direct->clearCauses();
    }
}

BaseException::BaseException(const BaseException& other)
    : std::exception(other),
      props::Cloneable<BaseException>(other),
      m_message(other.m_message),
      m_stackTrace(other.m_stackTrace),
      m_whatText(other.m_whatText),
      m_causes(other.m_causes)
{
}

BaseException::~BaseException()
{
    clearCauses();
}

void BaseException::clearCauses() noexcept
{
    m_causes.clear();
}

const char* BaseException::what() const noexcept
{
    try {
        std::ostringstream text;
        text << m_message << "\n" << m_stackTrace << "\n";
        for (const CauseRef& cause : m_causes) {
            text << kCausedBy << cause->m_message << "\n" << cause->m_stackTrace << "\n";
        }
        // The text is stored in the object so that the returned pointer outlives this call. Since
        // that writes a member, two threads must not call what on one object at once.
        m_whatText = text.str();
    } catch (...) {
        // Building the text can run out of memory, and nothing may leave a noexcept function, so
        // the bare message serves instead.
        return m_message.c_str();
    }
    return m_whatText.c_str();
}

}  // namespace zel::common::errors
