/*
 * Builds trace records as JSON with a header part and a data part, and writes them to the
 * binding's logger. The builder methods return the incident itself, so calls chain up to write,
 * which makes the text only when the level is enabled.
 */
#include "vo/com/cpp_binding/incident.h"

#include "vo/com/cpp_binding/compact_json.h"
#include "vo/com/cpp_binding/logger.h"

#include <exception>

namespace vo::com::cpp_binding {

namespace {

constexpr const char* kIncidentKey = "1_incident";
constexpr const char* kDataKey = "2_data";

// The number keeps entries in the order they were added, since the text lists keys in byte order:
// a string added as first data entry becomes \"1_string\".
std::string numbered(unsigned n, const char* name) { return std::to_string(n) + "_" + name; }

}  // namespace

Incident::Incident(const char* id) { m_record[kIncidentKey]["1_id"] = id; }

Incident& Incident::service(const std::string& service)
{
    return add("service_id", nlohmann::json{{"1_id", "Service_id"}, {"string", service}});
}

Incident& Incident::instance(const std::string& instance)
{
    return add("instance_id", nlohmann::json{{"1_id", "Instance_id"}, {"2_string", instance}});
}

Incident& Incident::add(const char* name, nlohmann::json value)
{
    m_record[kIncidentKey][numbered(++m_headerCount, name)] = std::move(value);
    return *this;
}

Incident& Incident::data(const char* type, nlohmann::json value)
{
    m_record[kDataKey][numbered(++m_dataCount, type)] = std::move(value);
    return *this;
}

// Gives direct access to the data part, creating it when absent, and bypasses the numbering done
// by data().
nlohmann::json& Incident::data_object() { return m_record[kDataKey]; }

std::string Incident::text() const
{
    try {
        return compact_dump(m_record);
    } catch (const std::exception&) {
        // A string that is not valid UTF-8 makes the dump throw; the empty text keeps a trace from
        // failing its caller.
        return {};
    }
}

void Incident::write(ara::log::LogLevel level) const
{
    if (logger().is_enabled(level)) {
        logger().write(level, text());
    }
}

bool trace_enabled(ara::log::LogLevel level) noexcept { return logger().is_enabled(level); }

void trace_exception(const char* id, const std::string& text, ara::log::LogLevel level)
{
    // Checked before the incident is built, so a disabled level costs no JSON work.
    if (!trace_enabled(level)) {
        return;
    }
    Incident(id).data("string", text).write(level);
}

}  // namespace vo::com::cpp_binding
