// The phy_ built-in variables of instances, read from and written to their bodies.
#pragma once

void Physics_BindVariables();
