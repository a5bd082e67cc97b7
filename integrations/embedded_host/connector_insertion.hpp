// Recording on the master a connector that an agent reports installed: the connector record and
// this node's copies of its configurations, checked as a whole before anything is written.
#pragma once

#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/embedded_host/sqlite_store.hpp"

#include <optional>

namespace integrations::embedded_host {

// What EmbeddedConnectorUtils::insert_connector does (see its header). A refusal is a
// host::ConnectorError; with `raise_exception` false it gives nullopt instead. Failures of the
// store reach the caller either way.
std::optional<connectors::host::Connector> insert_installed_connector(
    SqliteRecordStore& records, const connectors::host::Value& info,
    const connectors::host::Value& config, bool raise_exception);

}  // namespace integrations::embedded_host
