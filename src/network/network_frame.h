// Network service of the step (least body until networking lands).
#pragma once

void Network_Poll();
