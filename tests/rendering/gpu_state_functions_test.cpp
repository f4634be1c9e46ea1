// The GPU-state built-ins over the render-state cache: setters and getters,
// the state as a ds_map and back, blend-mode reads, and the messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "library/ds_async.h"
#include "library/ds_map.h"
#include "library/library_call.h"
#include "rendering/render_state.h"
#include "rendering/rendering_services.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace libtest;

// Registers the built-ins on first use, with Run_Version2 forced on for the registration and then
// put back, so the tests themselves run under the old setting. An unknown name gives a null
// handler.
TBuiltinHandler Handler(const char* name) {
  static bool registered = false;
  if (!registered) {
    const bool version2 = Run_Version2;
    Run_Version2 = true;
    InitD3DFunctions();
    Run_Version2 = version2;
    registered = true;
  }
  int32_t index = -1, argc = 0, flag = 0;
  const char* found = nullptr;
  TBuiltinHandler handler = nullptr;
  if (Code_Function_Find(name, index)) Code_Function_GetInfo(index, found, handler, argc, flag);
  return handler;
}

// Takes row 0 only. Anything that is not an array gives an empty list, so a comparison with the
// expected numbers fails instead of reading through a null pointer.
std::vector<double> Numbers(const SValue& v) {
  std::vector<double> out;
  if (SValue_Kind(v) != VALUE_ARRAY || !v.pRefArray) return out;
  for (int32_t i = 0; i < v.pRefArray->rows[0].length; ++i) out.push_back(v.pRefArray->rows[0].items[i].val);
  return out;
}

// The count message of the one-flag setters: "true", a form feed, "alse".
const std::string kTrueFalse = " - wrong number of parameters (takes a single true\false parameter)";

struct GpuStateFunctions : LibraryTest {
  void SetUp() override {
    LibraryTest::SetUp();
    // The render-state cache is global, so it is reset both before and after a test; otherwise one
    // test's blend or fog settings would reach the next.
    CRenderStateManager::Init();
  }
  void TearDown() override {
    CRenderStateManager::Init();
    LibraryTest::TearDown();
  }
  static double Builtin(const char* name, const std::vector<double>& values = {}) {
    std::vector<SValue> args;
    for (double v : values) args.push_back(Real(v));
    SCall call(Handler(name), std::move(args));
    return call.Number();
  }
  static std::vector<double> Array(const char* name) {
    SCall call(Handler(name), {});
    return Numbers(call.result);
  }
  // The last error's own text, without the frame the reporter puts around it.
  static std::string Last() {
    // With no error recorded the text is empty. Otherwise the frame ends at the first run of three
    // newlines, and the last line starting with # begins the trailer; text without that run is
    // returned whole.
    std::string text = ErrorLast && ErrorLast->m_pString ? ErrorLast->m_pString : "";
    const size_t start = text.find("\n\n\n");
    if (start == std::string::npos) return text;
    text = text.substr(start + 3);
    const size_t end = text.rfind("\n#");
    return end == std::string::npos ? text : text.substr(0, end);
  }
  // Every requested render and sampler state.
  static std::vector<int32_t> Snapshot() {
    // 36 render states and 8 stages of 10 sampler states, 116 values in a fixed order, so two
    // snapshots can be compared directly.
    std::vector<int32_t> s;
    for (int32_t id = 0; id < 36; ++id) s.push_back(CRenderStateManager::GetRenderState(id));
    for (int32_t stage = 0; stage < 8; ++stage)
      for (int32_t id = 0; id < 10; ++id) s.push_back(CRenderStateManager::GetSamplerState(stage, id));
    return s;
  }
};

TEST_F(GpuStateFunctions, FogSetAndReadBack) {
  EXPECT_EQ(Builtin("gpu_set_fog", {1, 255, 10, 100}), -1);
  // The colour 255 reads back as 4278190335, which is 0xFF0000FF: the setter's value with the top
  // byte filled in.
  EXPECT_EQ(Array("gpu_get_fog"), (std::vector<double>{1, 4278190335.0, 10, 100}));
  // Switching fog off changes the flag alone: colour 0xFF00 and the range 1 to 2 are dropped, and
  // the earlier values stay readable.
  Builtin("gpu_set_fog", {0, 0xFF00, 1, 2});
  EXPECT_EQ(Array("gpu_get_fog"), (std::vector<double>{0, 4278190335.0, 10, 100})) << "off keeps the rest";
}

TEST_F(GpuStateFunctions, BlendModesReadBackOnlyWhenColourAndAlphaAgree) {
  struct SCase {
    std::vector<double> ext;  // empty: gpu_set_blendmode with mode
    double mode;
    double read;
  };
  // Mode 7 reads back as 0. The factor pair 5, 2 is recognised as mode 1, while 2, 2 belongs to no
  // mode and gives -1. In the last case the colour pair 5, 6 and the alpha pair 5, 2 differ, which
  // also gives -1.
  for (const SCase& c : {SCase{{}, 0, 0}, SCase{{}, 1, 1}, SCase{{}, 2, 2}, SCase{{}, 3, 3}, SCase{{}, 7, 0},
                         SCase{{5, 2}, 0, 1}, SCase{{2, 2}, 0, -1}, SCase{{5, 6, 5, 2}, 0, -1}}) {
    if (c.ext.empty()) Builtin("gpu_set_blendmode", {c.mode});
    else if (c.ext.size() == 2) Builtin("gpu_set_blendmode_ext", c.ext);
    else Builtin("gpu_set_blendmode_ext_sepalpha", c.ext);
    EXPECT_EQ(Builtin("gpu_get_blendmode"), c.read) << c.mode << " " << c.ext.size();
  }
  // Still the state left by the last case of the loop, so that case has to stay last.
  EXPECT_EQ(Array("gpu_get_blendmode_ext_sepalpha"), (std::vector<double>{5, 6, 5, 2}));
  EXPECT_EQ(CRenderStateManager::GetRenderState(33), 1);
}

TEST_F(GpuStateFunctions, TheStateAsAMapAndBackChangesNothing) {
  Builtin("gpu_set_blendmode", {1});
  Builtin("gpu_set_tex_mip_bias_ext", {3, 0.5});
  Builtin("gpu_set_fog", {1, 0x123456, 5, 50});
  Builtin("gpu_set_texrepeat_ext", {7, 1});
  Builtin("gpu_set_colourwriteenable", {1, 0, 1, 0});
  const std::vector<int32_t> before = Snapshot();
  const int32_t id = int32_t(Builtin("gpu_get_state"));
  CDsMap* map = DsMap_GetById(id);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Count(), 98);
  // Resetting in between proves that the values come back from the map and were not simply still
  // in place.
  CRenderStateManager::Init();
  Builtin("gpu_set_state", {double(id)});
  EXPECT_EQ(Snapshot(), before);
  // Render keys match whole; sampler keys by prefix and stage.
  const int32_t editsId = DsMap_CreateFromPairs(nullptr, 0);
  CDsMap* edits = DsMap_GetById(editsId);
  // The edits mix keys that must take effect with keys that must not. srcblendalpha sets state 34,
  // but srcblendx is no whole key and must leave state 6 alone, although it begins like a real
  // one. maxaniso5 goes to stage 5.
  edits->AddStringKey("srcblendalpha", nullptr, 9);
  edits->AddStringKey("srcblendx", nullptr, 8);
  edits->AddStringKey("maxaniso5", nullptr, 3);
  edits->AddStringKey("maxaniso9", nullptr, 4);
  edits->AddStringKey("mipbias", nullptr, 2.5);
  // Read before the edits are applied, so the check below notices if srcblendx was taken for a
  // shorter key.
  const int32_t src = CRenderStateManager::GetRenderState(6);
  Builtin("gpu_set_state", {double(editsId)});
  EXPECT_EQ(CRenderStateManager::GetRenderState(34), 9);
  EXPECT_EQ(CRenderStateManager::GetRenderState(6), src);
  EXPECT_EQ(CRenderStateManager::GetSamplerState(5, 8), 3);
  EXPECT_EQ(Builtin("gpu_get_tex_mip_bias"), 2.5) << "no digits: stage 0";
  // Clears earlier errors, so that Last() can only show what the call with the invalid index
  // reports.
  Error_ResetState();
  Builtin("gpu_set_state", {-5});
  EXPECT_EQ(Last(), "gpu_set_state() - ds_map index is invalid");
}

TEST_F(GpuStateFunctions, SettersReturnMinusOneAndTheMessagesStandAsTheyAre) {
  struct SCase {
    const char* name;
    std::vector<double> args;
    std::string message;
  };
  // The expected texts are literal, also where the name in the message differs from the one
  // called: gpu_set_colorwriteenable reports the colour spelling, and gpu_get_colorwriteenable
  // reports a name ending in _r. A single argument to gpu_set_fog or gpu_set_blendmode_ext is
  // taken as an array, so the number 1 gets the array message and not the count message.
  const std::vector<SCase> cases = {
      {"gpu_set_blendenable", {}, "gpu_set_blendenable()" + kTrueFalse},
      {"gpu_set_ztestenable", {1, 2}, "gpu_set_ztestenable()" + kTrueFalse},
      {"gpu_set_zwriteenable", {}, "gpu_set_zwriteenable()" + kTrueFalse},
      {"gpu_set_alphatestenable", {}, "gpu_set_alphatestenable()" + kTrueFalse},
      {"gpu_set_zfunc", {}, "gpu_set_zfunc() - should be passed a single parameter"},
      {"gpu_set_fog", {1, 2},
       "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
      {"gpu_set_fog", {1}, "gpu_set_fog() - invalid array (must be 4 values)"},
      {"gpu_set_blendmode_ext", {1}, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
      {"gpu_set_colorwriteenable", {1, 1}, "gpu_set_colourwriteenable() - should be passed four parameters"},
      {"gpu_set_texfilter_ext", {1},
       "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
      {"gpu_get_colorwriteenable", {1}, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
      {"gpu_get_tex_max_mip_ext", {}, "gpu_get_texmaxmip_ext() - should take stage index"},
  };
  for (const SCase& c : cases) {
    Error_ResetState();
    const double result = Builtin(c.name, c.args);
    EXPECT_EQ(Last(), c.message) << c.name;
    // A search anchored at position 0 is a prefix test; the getters in the table are checked for
    // their message only.
    if (std::string(c.name).rfind("gpu_set_", 0) == 0) {
      EXPECT_EQ(result, -1) << c.name;
    }
  }
  // A stage past 7 changes nothing and says nothing.
  Error_ResetState();
  const std::vector<int32_t> before = Snapshot();
  Builtin("gpu_set_tex_max_aniso_ext", {8, 4});
  // No stage here: it is the value 17 that must leave the snapshot unchanged and raise no error.
  Builtin("gpu_set_tex_max_aniso", {17});
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Last(), "");
  EXPECT_EQ(Builtin("gpu_get_tex_max_aniso_ext", {9}), -1);
}

}  }  // namespace
