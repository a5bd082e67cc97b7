// The recording wrappers of the platform services: audit ("audit."), annotations
// ("annotations."), the REST client ("rest."), the install-or-remove routine ("views."), the
// logger ("logger."), settings ("settings.") and constants ("constants.").
#pragma once

#include "integrations/connectors/host/annotations.hpp"
#include "integrations/connectors/host/audit.hpp"
#include "integrations/connectors/host/connector_views.hpp"
#include "integrations/connectors/host/constants.hpp"
#include "integrations/connectors/host/logger.hpp"
#include "integrations/connectors/host/rest_client.hpp"
#include "integrations/connectors/host/settings.hpp"
#include "integrations/test_host/recorder.hpp"

namespace integrations::test_host {

// Puts a recording layer in front of the platform services, one class for each host interface.
// Callers see only the public interface, since Recorder is inherited privately to supply the
// logging. Each override hands its method name, the interface's member pointer and its arguments
// to forward, which logs the call before the wrapped object runs and its outcome afterwards. The
// kind given in the constructor and the method name form the logged name, so both have to match
// the table in host_call_names.cpp.
class RecordingAudit final : public connectors::host::Audit,
                             private Recorder<connectors::host::Audit*> {
 public:
  RecordingAudit(connectors::host::Audit& inner, CallLog& log) : Recorder(&inner, log, "audit") {}

  // The request is logged as whether it was passed and its META, not as an object. As the method
  // returns nothing, a successful call has null as its recorded result.
  void publish_audit_and_notify(const Value& data, const Value& operation,
                                const std::string& entity, const std::string& exchange,
                                const std::string& routing_key, const std::string& message,
                                connectors::host::AuditRequest request) override {
    forward("publish_audit_and_notify", &connectors::host::Audit::publish_audit_and_notify, data,
            operation, entity, exchange, routing_key, message, request);
  }
};

class RecordingAnnotations final : public connectors::host::Annotations,
                                   private Recorder<connectors::host::Annotations*> {
 public:
  RecordingAnnotations(connectors::host::Annotations& inner, CallLog& log)
      : Recorder(&inner, log, "annotations") {}

  void remove_connector_from_annotation(const Value& connector_id,
                                        const Value& operation) override {
    // The member pointer names the interface's virtual method, but it is invoked on the wrapped
    // object, so that object's own override runs and not this one again.
    forward("remove_connector_from_annotation",
            &connectors::host::Annotations::remove_connector_from_annotation, connector_id,
            operation);
  }
};

class RecordingRest final : public connectors::host::RestClient,
                            private Recorder<connectors::host::RestClient*> {
 public:
  RecordingRest(connectors::host::RestClient& inner, CallLog& log)
      : Recorder(&inner, log, "rest") {}

  // The answer is logged before it is returned. An exception derived from std::exception is logged
  // as the outcome and then rethrown, so the caller sees the same failure as without the wrapper.
  Value make_request(const Value& target, const std::string& verb, const Value& argument) override {
    return forward("make_request", &connectors::host::RestClient::make_request, target, verb,
                   argument);
  }
};

class RecordingViews final : public connectors::host::ConnectorViews,
                             private Recorder<connectors::host::ConnectorViews*> {
 public:
  RecordingViews(connectors::host::ConnectorViews& inner, CallLog& log)
      : Recorder(&inner, log, "views") {}

  // An absent rpm_full_name is logged as null and not left out, so the argument list keeps four
  // positions, as in ["pkg", 7, "install", null].
  void install_or_remove_connector(const std::string& rpm_name, const Value& connector_id,
                                   const std::string& command,
                                   const std::optional<std::string>& rpm_full_name) override {
    forward("install_or_remove_connector",
            &connectors::host::ConnectorViews::install_or_remove_connector, rpm_name, connector_id,
            command, rpm_full_name);
  }
};

class RecordingLogger final : public connectors::host::Logger,
                              private Recorder<connectors::host::Logger*> {
  using Logger = connectors::host::Logger;

 public:
  RecordingLogger(Logger& inner, CallLog& log) : Recorder(&inner, log, "logger") {}

  // The text is recorded even if the wrapped logger discards it. A fault planned on "logger.error"
  // is raised out of the logging call itself, before the text reaches the wrapped logger.
  void error(const std::string& text) override { forward("error", &Logger::error, text); }
  void exception(const std::string& text) override {
    forward("exception", &Logger::exception, text);
  }
  void info(const std::string& text) override { forward("info", &Logger::info, text); }
  void warn(const std::string& text) override { forward("warn", &Logger::warn, text); }
};

// The handle points to const because the wrapped settings are only read. Recording still works
// from the const get, since Recorder's methods are const and reach the log through a pointer.
class RecordingSettings final : public connectors::host::Settings,
                                private Recorder<const connectors::host::Settings*> {
 public:
  RecordingSettings(const connectors::host::Settings& inner, CallLog& log)
      : Recorder(&inner, log, "settings") {}

  // Nothing is cached: each lookup makes its own log entry, so reading the same setting twice
  // counts as two calls.
  Value get(std::string_view name) const override {
    return forward("get", &connectors::host::Settings::get, name);
  }
};

// Has the same shape as the settings wrapper; only the kind separates the two in the log, as
// "constants.get" and "settings.get".
class RecordingConstants final : public connectors::host::Constants,
                                 private Recorder<const connectors::host::Constants*> {
 public:
  RecordingConstants(const connectors::host::Constants& inner, CallLog& log)
      : Recorder(&inner, log, "constants") {}

  // The name looked up is the call's single logged argument, so a log entry tells which constant
  // was read as well as the value it gave.
  Value get(std::string_view name) const override {
    return forward("get", &connectors::host::Constants::get, name);
  }
};

}  // namespace integrations::test_host
