// Pinch and rotate: the two-finger recognisers and their start on fresh
// pairs of touch tracks.
#include <cmath>
#include <cstdint>
#include <vector>

#include "library/ds_async.h"
#include "platform/gesture_settings.h"
#include "platform/io_input.h"
#include "rendering/window_mapping.h"
#include "runner/gestures.h"

namespace {

constexpr float kPiFloat = 3.14159265f;
constexpr float kDegreesPerRadian = 57.29578f;

// One finger as seen during a single update. The track pointer is looked up again each time and
// must not be kept, because UpdateTracks deletes released tracks.
struct SFinger {
  STouchTrack* track = nullptr;
  float rawX = 0, rawY = 0;
  bool moved = false;  // its newest sample differs in position from the one before
};

// Looks the track up by id. An unknown id leaves the pointer null, and an unknown or empty track
// leaves the position at 0, 0 with moved false, so callers have to test the track before they
// trust the position.
SFinger Finger(int32_t trackId) {
  SFinger f;
  f.track = Gesture_FindTrack(trackId);
  if (!f.track || f.track->Empty()) return f;
  const int32_t newest = f.track->Newest();
  const STouchSample& s = f.track->ring[newest];
  f.rawX = float(s.rawX), f.rawY = float(s.rawY);
  // A track with a single sample has nothing before it, and the finger then counts as not moved.
  const int32_t before = f.track->Before(newest);
  if (before >= 0) {
    const STouchSample& p = f.track->ring[before];
    f.moved = p.rawX != s.rawX || p.rawY != s.rawY;
  }
  return f;
}

// Angle of a vector in inches from the screen's positive y axis, 0..2pi.
float Angle(float dx, float dy) {
  // The length must not be zero, or the division yields NaN; callers check that the points differ.
  // acos covers only 0 to pi, so vectors pointing to negative x are mirrored: (0, 1) gives 0, (1,
  // 0) gives pi/2 and (-1, 0) gives 3pi/2.
  const float length = std::sqrt(dx * dx + dy * dy);
  const float a = std::acos(dy / length);
  return dx < 0 ? 2 * kPiFloat - a : a;
}

// Takes the short way round when an angle passes the 0/2pi seam: from 6.2 to 0.1 the plain
// difference is -6.1, which becomes about 0.18. One correction is enough, since both angles lie
// between 0 and 2pi.
float Wrap(float change) {
  if (change > kPiFloat) return change - 2 * kPiFloat;
  if (change < -kPiFloat) return change + 2 * kPiFloat;
  return change;
}

// Each axis is divided by its own density before the root is taken, so a distance means the same
// in every direction on screens whose densities differ.
float InchDistance(float ax, float ay, float bx, float by) {
  const float x = (bx - ax) / Gesture_DpiX(), y = (by - ay) / Gesture_DpiY();
  return std::sqrt(x * x + y * y);
}

// What pinch and rotate share: the two tracks, the midpoint and the event map. It holds track ids
// instead of pointers, since a released track is deleted on the pass after its release and its id
// then simply finds nothing.
class CTwoFingerRecognizer : public CGestureRecognizer {
 public:
  CTwoFingerRecognizer(int32_t kind, int64_t now, int32_t track1, int32_t track2)
      : CGestureRecognizer(kind, now), m_track1(track1), m_track2(track2) {}
  // Either finger's device counts. StartOneFinger asks this, so no new touch-down recogniser
  // starts on a finger that a pinch or rotate already uses.
  bool UsesDevice(int32_t device) override {
    STouchTrack* a = Gesture_FindTrack(m_track1);
    STouchTrack* b = Gesture_FindTrack(m_track2);
    return (a && a->device == device) || (b && b->device == device);
  }
  bool UsesTrack(int32_t trackId) override { return trackId == m_track1 || trackId == m_track2; }
  int32_t TouchCount() override { return 2; }

 protected:
  // The first 15 keys, the midpoint under its six names, then the two measures.
  int32_t Map(const SFinger& a, const SFinger& b, const char* const midNames[6], const char* measure1, double value1,
              const char* measure2, double value2) {
    std::vector<SDsPair> pairs;
    auto real = [&](const char* key, double v) { pairs.push_back({key, v, nullptr}); };
    real("gesture", m_id);
    // The touch keys carry device numbers, not track ids, and -1 once the track is gone.
    real("touch1", a.track ? a.track->device : -1);
    real("touch2", b.track ? b.track->device : -1);
    static const char* const kNames[2][6] = {{"posX1", "posY1", "rawposX1", "rawposY1", "guiposX1", "guiposY1"},
                                             {"posX2", "posY2", "rawposX2", "rawposY2", "guiposX2", "guiposY2"}};
    const SFinger* fingers[2] = {&a, &b};
    for (int32_t k = 0; k < 2; ++k) Point(kNames[k], fingers[k]->rawX, fingers[k]->rawY, real);
    // The midpoint is the one Begin stored when the gesture started; it does not follow the
    // fingers.
    Point(midNames, m_midX, m_midY, real);
    real(measure1, value1);
    real(measure2, value2);
    return DsMap_CreateFromPairs(pairs.data(), int32_t(pairs.size()));
  }
  template <typename F>
  void Point(const char* const names[6], float rawX, float rawY, F& real) {
    int32_t rx = 0, ry = 0;
    // While m_view is negative, Gesture_RawToRoom falls back to the general mouse mapping.
    Gesture_RawToRoom(m_view, rawX, rawY, &rx, &ry);
    float gx = 0, gy = 0;
    Device_RawToGUI(rawX, rawY, &gx, &gy);
    real(names[0], rx), real(names[1], ry), real(names[2], rawX), real(names[3], rawY), real(names[4], gx),
        real(names[5], gy);
  }
  // Fixes the midpoint and gathers the targets for the whole gesture. The first subtype clears the
  // list and the others add to it without repeating an instance, so one list serves several event
  // kinds; dispatch later checks which of them an object handles.
  void Begin(const SFinger& a, const SFinger& b, int32_t first, std::initializer_list<int32_t> more) {
    m_midX = (a.rawX + b.rawX) / 2, m_midY = (a.rawY + b.rawY) / 2;
    CollectTargets(m_midX, m_midY, first, false);
    for (int32_t subtype : more) CollectTargets(m_midX, m_midY, subtype, true);
  }
  // A released track is still there during the pass in which the finger lifted and is gone
  // afterwards. Both cases end the gesture.
  static bool Ended(const SFinger& a, const SFinger& b) {
    return !a.track || !b.track || a.track->released || b.track->released;
  }

  int32_t m_track1, m_track2;
  float m_midX = 0, m_midY = 0;
  int32_t m_view = -1;
};

const char* const kMidpoint[6] = {"midpointX", "midpointY", "rawmidpointX", "rawmidpointY", "guimidpointX",
                                  "guimidpointY"};
const char* const kPivot[6] = {"pivotX", "pivotY", "rawpivotX", "rawpivotY", "guipivotX", "guipivotY"};

class CPinchRecognizer : public CTwoFingerRecognizer {
 public:
  CPinchRecognizer(int64_t now, int32_t a, int32_t b) : CTwoFingerRecognizer(GESTURE_KIND_PINCH, now, a, b) {}
  void Update(int64_t) override {
    const SFinger a = Finger(m_track1), b = Finger(m_track2);
    if (m_state == 0) {
      Begin(a, b, GESTURE_PINCH_IN, {GESTURE_PINCH_OUT, GESTURE_PINCH_START, GESTURE_PINCH_END});
      m_startDistance = m_lastDistance = InchDistance(a.rawX, a.rawY, b.rawX, b.rawY);
      // The view has to be known before the map is built, because the room coordinates in it are
      // converted through m_view.
      m_view = Window_PortAtPoint(int32_t(m_midX), int32_t(m_midY));
      Post(GESTURE_PINCH_START, Scale(a, b, 1, 1));
      m_state = 1;
      return;
    }
    if (Ended(a, b)) {
      Post(GESTURE_PINCH_END, Scale(a, b, 1, 1));
      Finish();
      return;
    }
    // Resting fingers post nothing.
    if (!a.moved && !b.moved) return;
    const float distance = InchDistance(a.rawX, a.rawY, b.rawX, b.rawY);
    if (!(m_lastDistance > 0)) return;
    // Relative compares with the last measured distance, absolute with the one at the start.
    // Starting at 2 inches, with 3 measured last and 3.3 now, they are 1.1 and 1.65, and a
    // pinch-out is posted. An unchanged distance posts neither event.
    const float relative = distance / m_lastDistance;
    const float absolute = m_startDistance > 0 ? distance / m_startDistance : 1.0f;
    m_lastDistance = distance;
    if (relative > 1) Post(GESTURE_PINCH_OUT, Scale(a, b, relative, absolute));
    if (relative < 1) Post(GESTURE_PINCH_IN, Scale(a, b, relative, absolute));
  }

 private:
  int32_t Scale(const SFinger& a, const SFinger& b, float relative, float absolute) {
    return Map(a, b, kMidpoint, "relativescale", relative, "absolutescale", absolute);
  }
  float m_startDistance = 0, m_lastDistance = 0;
};

// Follows the angle of the line from the first finger to the second and sums its changes. Angles
// are kept in radians and turned into degrees only for the event map.
class CRotateRecognizer : public CTwoFingerRecognizer {
 public:
  CRotateRecognizer(int64_t now, int32_t a, int32_t b) : CTwoFingerRecognizer(GESTURE_KIND_ROTATE, now, a, b) {}
  void Update(int64_t) override {
    const SFinger a = Finger(m_track1), b = Finger(m_track2);
    const float dx = (b.rawX - a.rawX) / Gesture_DpiX(), dy = (b.rawY - a.rawY) / Gesture_DpiY();
    // Angle divides by the length of this vector, so it is called only when the fingers are apart.
    const bool apart = dx != 0 || dy != 0;
    if (m_state == 0) {
      Begin(a, b, GESTURE_ROTATING, {GESTURE_ROTATE_START, GESTURE_ROTATE_END});
      if (apart) m_startAngle = m_lastAngle = Angle(dx, dy);
      m_view = Window_PortAtPoint(int32_t(m_midX), int32_t(m_midY));
      Post(GESTURE_ROTATE_START, Turn(a, b, 0, 0));
      m_state = 1;
      return;
    }
    if (Ended(a, b)) {
      Post(GESTURE_ROTATE_END, Turn(a, b, 0, m_accumulated * kDegreesPerRadian));
      Finish();
      return;
    }
    if (!apart) return;
    const float angle = Angle(dx, dy);
    if (angle == m_lastAngle) return;
    // Summing wrapped steps, instead of comparing with the first angle, lets the total go past a
    // full turn: two turns in one direction give about 720 degrees.
    const float change = Wrap(angle - m_lastAngle);
    m_accumulated += change;
    m_lastAngle = angle;
    Post(GESTURE_ROTATING, Turn(a, b, change * kDegreesPerRadian, m_accumulated * kDegreesPerRadian));
  }

 private:
  int32_t Turn(const SFinger& a, const SFinger& b, float relative, float absolute) {
    return Map(a, b, kPivot, "relativeangle", relative, "absoluteangle", absolute);
  }
  float m_startAngle = 0, m_lastAngle = 0, m_accumulated = 0;
};

// Whether a pair is taken: by a recogniser of the kind on both tracks, or by
// any two-finger recogniser on exactly one of them.
bool PairTaken(int32_t kind, int32_t a, int32_t b) {
  for (CGestureRecognizer* r : Gesture_Recognizers()) {
    // One-finger recognisers do not block a pair, so a pinch can start while one of its fingers is
    // being dragged.
    if (r->TouchCount() != 2) continue;
    const bool usesA = r->UsesTrack(a), usesB = r->UsesTrack(b);
    // A finger cannot serve two partners. With a pinch on tracks 1 and 2, the pairs 1-3 and 2-3
    // are refused, while a rotate on 1 and 2 may still start beside it.
    if (usesA != usesB) return true;
    if (usesA && usesB && r->m_kind == kind) return true;
  }
  return false;
}

// Visits each unordered pair of held tracks once. PairTaken is asked right before each visit, so a
// recogniser added by one visit already blocks later pairs of the same walk.
template <typename F>
void ForEachFreshPair(int32_t kind, F&& visit) {
  const std::vector<STouchTrack*> tracks = Gesture_Tracks();
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i]->released) continue;
    for (size_t j = i + 1; j < tracks.size(); ++j) {
      if (tracks[j]->released || PairTaken(kind, tracks[i]->id, tracks[j]->id)) continue;
      visit(*tracks[i], *tracks[j]);
    }
  }
}

// Movement of a track since its first sample, in inches.
void Movement(const STouchTrack& t, float& x, float& y) {
  // An empty track reports no movement. Otherwise the start is the separately kept first sample,
  // which stays available after the ring has overwritten its oldest entries.
  x = y = 0;
  if (t.Empty()) return;
  const STouchSample& s = t.ring[t.Newest()];
  x = s.inchX - t.first.inchX, y = s.inchY - t.first.inchY;
}

}  // namespace

void Gesture_StartPinch(int64_t now) {
  // The angle settings are in degrees. Their cosines are taken once here, so the tests below can
  // compare dot products without computing an angle for each pair.
  const float cosT = std::cos(Gesture_Settings.pinchAngleTowards / kDegreesPerRadian);
  const float cosA = std::cos(Gesture_Settings.pinchAngleAway / kDegreesPerRadian);
  const float cosO = std::cos(Gesture_Settings.pinchOppositeAngle / kDegreesPerRadian);
  const float d = Gesture_Settings.pinchDistance;
  ForEachFreshPair(GESTURE_KIND_PINCH, [&](const STouchTrack& a, const STouchTrack& b) {
    float ax, ay, bx, by;
    Movement(a, ax, ay);
    Movement(b, bx, by);
    const float lengthA = std::sqrt(ax * ax + ay * ay), lengthB = std::sqrt(bx * bx + by * by);
    // At least one finger must have travelled further than the pinch distance; the other may rest.
    if (!(lengthA > d || lengthB > d)) return;
    float ux = 0, uy = 0;
    if (!a.Empty() && !b.Empty()) {
      const STouchSample& sa = a.ring[a.Newest()];
      const STouchSample& sb = b.ring[b.Newest()];
      // u becomes the unit vector from a to b, or zero when the fingers coincide; both cosines
      // below are then 0.
      ux = sb.inchX - sa.inchX, uy = sb.inchY - sa.inchY;
      const float length = std::sqrt(ux * ux + uy * uy);
      if (length > 0) ux /= length, uy /= length;
      else ux = uy = 0;
    }
    // Cosine between each finger's movement and the direction to the other finger: 1 is straight
    // towards it, -1 straight away. The sign is turned for b because u points from a to b. With a
    // moving (0.5, 0), b moving (-0.5, 0) and u = (1, 0), both values are 1.
    const float fA = lengthA > 0 ? (ux * ax + uy * ay) / lengthA : 0;
    const float fB = lengthB > 0 ? -(ux * bx + uy * by) / lengthB : 0;
    auto towardsOrAway = [&](float f) { return f > cosT || f < -cosA; };
    bool start;
    // Movement under a thousandth of an inch counts as resting. If both fingers moved, their paths
    // must be nearly opposite and at least one must lie along the line between them; with one
    // resting, only the moving finger is judged.
    if (lengthA >= 0.001f && lengthB >= 0.001f) {
      const float opposite = (ax * bx + ay * by) / (lengthA * lengthB);
      start = opposite < -cosO && (towardsOrAway(fB) || towardsOrAway(fA));
    } else if (lengthB >= 0.001f) {
      start = towardsOrAway(fB);
    } else {
      start = towardsOrAway(fA);
    }
    // This runs after the update walk in HandleGestures, so the pinch gets its first update, and
    // posts its start event, on the next pass.
    if (start) Gesture_Add(new CPinchRecognizer(now, a.id, b.id));
  });
}

void Gesture_StartRotate(int64_t now) {
  const float limit = Gesture_Settings.rotateAngle / kDegreesPerRadian;
  int64_t windowStart = 0;
  // Saturates when the subtraction overflows: a negative rotateTime pushes the result past the
  // top, any other past the bottom.
  if (__builtin_sub_overflow(now, Gesture_Settings.rotateTime, &windowStart))
    windowStart = Gesture_Settings.rotateTime < 0 ? INT64_MAX : INT64_MIN;
  ForEachFreshPair(GESTURE_KIND_ROTATE, [&](const STouchTrack& a, const STouchTrack& b) {
    if (a.Empty() || b.Empty()) return;
    // Walks both sample histories backwards from the newest pair, adding up how far the line
    // between the fingers turned inside the time window.
    int32_t ia = a.Newest(), ib = b.Newest();
    bool started = false;
    float previous = 0, accumulated = 0;
    for (;;) {
      const STouchSample& sa = a.ring[ia];
      const STouchSample& sb = b.ring[ib];
      if (sa.time < windowStart && sb.time < windowStart) break;
      const float dx = sb.inchX - sa.inchX, dy = sb.inchY - sa.inchY;
      // Coinciding samples have no angle and are skipped; the next usable pair is compared with
      // the last valid angle.
      if (std::sqrt(dx * dx + dy * dy) > 0) {
        const float angle = Angle(dx, dy);
        if (!started) {
          started = true;
          accumulated = 0;
        } else {
          // The walk runs back in time, so this sum has the opposite sign of the real turn. Only
          // its size is used at the end.
          const float next = accumulated + Wrap(angle - previous);
          // The fingers turned the other way: the history ends here.
          if (next * accumulated < 0) break;
          accumulated = next;
        }
        previous = angle;
      }
      // Steps back whichever sample is later, or both when their times are equal, to keep the two
      // histories close in time. With a at 100 and b at 90, only a moves back.
      const int32_t beforeA = sa.time >= sb.time ? a.Before(ia) : ia;
      const int32_t beforeB = sb.time >= sa.time ? b.Before(ib) : ib;
      // One ring has no older sample, so the walk ends on the current pair.
      if (beforeA < 0 || beforeB < 0) break;
      ia = beforeA, ib = beforeB;
    }
    // The steady turn must reach back to the window's start as well as exceed the limit. With a
    // window from 800,000, a walk that stopped at 850,000, because the direction changed or the
    // samples ran out, starts nothing however far the fingers turned.
    const int64_t earlier = std::min(a.ring[ia].time, b.ring[ib].time);
    if (earlier <= windowStart && std::fabs(accumulated) > limit) Gesture_Add(new CRotateRecognizer(now, a.id, b.id));
  });
}
