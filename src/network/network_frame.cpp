#include "network/network_frame.h"

#include "network/net_table.h"
