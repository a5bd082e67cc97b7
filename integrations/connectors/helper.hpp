// The module's chief header: everything a host needs to load the module and call its operations,
// and the vocabulary of the messages between nodes.
#pragma once

#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/node_messages.hpp"
#include "integrations/connectors/remote_operations/remote_operations.hpp"
