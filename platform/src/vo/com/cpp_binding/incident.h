// Builder of the binding's incident traces: one compact JSON text per incident in the binding log.
#pragma once

#include "ara/log/common.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace vo::com::cpp_binding {

/// {"1_incident": {"1_id": id, "2_...": ..., ...}, "2_data": {"1_<type>": ..., ...}}: header keys
/// and data keys are numbered from 1 in the order they are added.
class Incident {
public:
    explicit Incident(const char* id);

    /// "<n>_service_id": {"1_id": "Service_id", "string": service}.
    Incident& service(const std::string& service);
    /// "<n>_instance_id": {"1_id": "Instance_id", "2_string": instance}.
    Incident& instance(const std::string& instance);
    /// "<n>_<name>": value in the header.
    Incident& add(const char* name, nlohmann::json value);
    /// "<n>_<type>": value in "2_data".
    Incident& data(const char* type, nlohmann::json value);
    /// The "2_data" object itself, for service code that fills it whole.
    nlohmann::json& data_object();

    const nlohmann::json& record() const noexcept { return m_record; }
    /// The record as compact text; an empty text when dumping fails.
    std::string text() const;
    /// Writes the record at `level` when the binding logger has the level enabled.
    void write(ara::log::LogLevel level) const;

private:
    nlohmann::json m_record;
    unsigned m_headerCount = 1;
    unsigned m_dataCount = 0;
};

/// True when the binding logger writes `level`.
bool trace_enabled(ara::log::LogLevel level) noexcept;

/// An exception that a handler or task let out: {"1_incident": {"1_id": id}, "2_data": {"1_string": text}}
/// at `level`.
void trace_exception(const char* id, const std::string& text,
                     ara::log::LogLevel level = ara::log::LogLevel::kFatal);

}  // namespace vo::com::cpp_binding
