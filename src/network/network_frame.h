// The network service of the step: Network_Poll (net_table.h).
#pragma once

#include "network/net_table.h"
