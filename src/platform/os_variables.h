// The operating-system built-in variables (bound in platform/os_functions.cpp).
#pragma once

// Binds os_type, os_device, os_version, os_browser, browser_width and
// browser_height to their rows of the built-in variable table (rows that
// come last in it); called at start-up.
void InitOSVariables();
