// The network built-ins: sockets, servers, connects, sends, resolution and settings.
#pragma once

// Empties the socket table and registers the fifteen network built-ins.
void InitNetworkFunctions();
