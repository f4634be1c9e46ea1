// libFuzzer target over the local-notification schedule of the save area
// ("local_notifications.txt"): read, listed, cancelled from (written back)
// and read again. A damaged file is set aside with a line on the quiet
// console.
#include <cstdint>

#include "fuzz_support.h"
#include "platform/push_notifications.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietRunnerOnce();
  fuzz::PutFile("local_notifications.txt", data, size);
  Push_Reset();
  size_t length = 0;
  for (const SLocalNotification& item : Push_LocalNotifications()) length += item.message.size() + item.data.size();
  (void)length;
  (void)Push_Badge();
  if (Push_CancelLocalNotification(0)) {
    Push_Reset();
    (void)Push_LocalNotifications().size();
  }
  Push_Reset();
  return 0;
}
