// The module's chief header: everything a host needs to load the module and call its operations.
#pragma once

#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/remote_operations/remote_operations.hpp"
