// Readable names of events and keys for error reports.
#include "world/events.h"

#include <cstdio>

#include "world/object_types.h"

namespace {
// Turns an event's type and subtype, or a key code, into text for error reports. EventToString
// chooses the wording by type and hands the subtype to the key, mouse, other or async helper, then
// formats the helper's answer into its own static buffer. Codes without a name give a placeholder
// instead of null, so a result can go straight to a %s. Formatted text lasts only until the next
// call that writes the same buffer, so a caller that keeps it has to copy it.
constexpr const char* kUnknownEventName = "<unknown>";

const char* MouseName(int32_t subtype) {
  // The subtype is the index, so the nullptr entries hold the gaps open: without the four after
  // "Mouse Leave" (11), "Joystick 1 Left" would no longer sit at 16.
  static const char* const kNames[] = {
      "Left Button", "Right Button", "Middle Button", "No Button",
      "Left Pressed", "Right Pressed", "Middle Pressed",
      "Left Released", "Right Released", "Middle Released",
      "Mouse Enter", "Mouse Leave", nullptr, nullptr, nullptr, nullptr,
      "Joystick 1 Left", "Joystick 1 Right", "Joystick 1 Up", "Joystick 1 Down", nullptr,
      "Joystick 1 Button 1", "Joystick 1 Button 2", "Joystick 1 Button 3", "Joystick 1 Button 4",
      "Joystick 1 Button 5", "Joystick 1 Button 6", "Joystick 1 Button 7", "Joystick 1 Button 8",
      nullptr, nullptr,
      "Joystick 2 Left", "Joystick 2 Right", "Joystick 2 Up", "Joystick 2 Down", nullptr,
      "Joystick 2 Button 1", "Joystick 2 Button 2", "Joystick 2 Button 3", "Joystick 2 Button 4",
      "Joystick 2 Button 5", "Joystick 2 Button 6", "Joystick 2 Button 7", "Joystick 2 Button 8",
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      "Glob Left Button", "Glob Right Button", "Glob Middle Button",
      "Glob Left Pressed", "Glob Right Pressed", "Glob Middle Pressed",
      "Glob Left Released", "Glob Right Released", "Glob Middle Released", nullptr,
      "Mouse Wheel Up", "Mouse Wheel Down"};
  // Ties the table to the literal 61 in the range check below; adding or dropping a name stops the
  // build until both agree.
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == 62);
  // The range test comes first because the table is read in the same condition.
  if (subtype < 0 || subtype > 61 || !kNames[subtype]) return kUnknownEventName;
  return kNames[subtype];
}

// Subtypes 0..59 of the "other" event; the numbered families are formatted.
const char* OtherName(int32_t subtype, char* scratch, size_t size) {
  static const char* const kNames[] = {
      "Outside Room", "Intersect Boundary", "Game Start", "Game End", "Room Start",
      "Room End", "No More Lives", "Animation End", "End Of Path", "No More Health"};
  if (subtype >= 0 && subtype <= 9) return kNames[subtype];
  // Sixteen user events: subtype 10 reads "User Defined 0" and 25 reads "User Defined 15". The
  // text lives in the caller's scratch, so it lasts only as long as that array.
  if (subtype >= 10 && subtype <= 25) {
    std::snprintf(scratch, size, "User Defined %d", subtype - 10);
    return scratch;
  }
  if (subtype == 30) return "Close Button";
  if (subtype >= 40 && subtype <= 47) {
    std::snprintf(scratch, size, "Outside View %d", subtype - 40);
    return scratch;
  }
  if (subtype >= 50 && subtype <= 57) {
    std::snprintf(scratch, size, "Boundary View %d", subtype - 50);
    return scratch;
  }
  if (subtype == 58) return "Animation Update";
  // Reached by negative subtypes and by the gaps 26-29, 31-39, 48-49 and 59.
  return kUnknownEventName;
}

// EventToString comes here only for subtypes above 59; 64 to 66 have no name and take the default.
const char* AsyncName(int32_t subtype) {
  switch (subtype) {
    case 60: return "Image Loaded";
    case 61: return "Sound Loaded";
    case 62: return "HTTP";
    case 63: return "Dialog";
    case 67: return "Cloud";
    case 68: return "Networking";
    case 69: return "Steam";
    case 70: return "Social";
    case 71: return "Push";
    case 72: return "Save-Load";
    case 73: return "Audio Recording";
    case 74: return "Audio Playback";
    case 75: return "System Event";
    default: return kUnknownEventName;
  }
}
}  // namespace

const char* KeyToString(int32_t key) {
  // Only the formatted families below use this buffer; the named keys return literals that no
  // later call changes.
  static char buffer[64];
  switch (key) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
  }
  // In these two ranges the key code is also the ASCII code of its character, so 65 gives "A-key"
  // and 48 gives "0-key".
  if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
    std::snprintf(buffer, sizeof(buffer), "%c-key", static_cast<char>(key));
  } else if (key >= 96 && key <= 105) {
    std::snprintf(buffer, sizeof(buffer), "Keypad-%d", key - 96);
  } else if (key >= 112 && key <= 123) {
    // F1 is 112, hence the 111: 123 gives "F12".
    std::snprintf(buffer, sizeof(buffer), "F%d", key - 111);
  } else {
    return kUnknownEventName;
  }
  return buffer;
}

const char* EventToString(int32_t type, int32_t subtype) {
  // Separate from KeyToString's buffer, so a key name can be the source of a snprintf into this
  // one without overlap.
  static char buffer[512];
  // Needed only until the snprintf for "Other Event" copies it into the static buffer; it must not
  // be returned itself.
  char scratch[32];
  switch (type) {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 14: return "PreCreate Event";
    case 8: return "Draw Event";
    case 2:
      std::snprintf(buffer, sizeof(buffer), "Alarm Event for alarm %d", subtype);
      return buffer;
    case 3:
      std::snprintf(buffer, sizeof(buffer), " Step Event%d", subtype);
      return buffer;
    case 4:
      std::snprintf(buffer, sizeof(buffer), " Step Event%s", Object_GetName(subtype));
      return buffer;
    case 5:
      std::snprintf(buffer, sizeof(buffer), "Keyboard Event for %s Key", KeyToString(subtype));
      return buffer;
    case 9:
      std::snprintf(buffer, sizeof(buffer), "Key Press Event for %s Key", KeyToString(subtype));
      return buffer;
    case 10:
      std::snprintf(buffer, sizeof(buffer), "Key Release Event for %s Key", KeyToString(subtype));
      return buffer;
    case 6:
      std::snprintf(buffer, sizeof(buffer), "Mouse Event for %s", MouseName(subtype));
      return buffer;
    case 7:
      // Type 7 carries two families: subtype 62 gives "Async Event: HTTP", while 4 gives "Other
      // Event: Room Start".
      if (subtype > 59) {
        std::snprintf(buffer, sizeof(buffer), "Async Event: %s", AsyncName(subtype));
      } else {
        std::snprintf(buffer, sizeof(buffer), "Other Event: %s", OtherName(subtype, scratch, sizeof(scratch)));
      }
      return buffer;
    default:
      return "<Unknown Event>";
  }
}
