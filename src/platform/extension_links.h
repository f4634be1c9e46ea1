// What the extension classes get from the platform: the settings that name
// them, the launch options, and the life-cycle messages of the application.
#pragma once

void Platform_LinkExtensions();
