// The GPU-state built-ins (gpu_set_ and gpu_get_, the state stack and the
// state as a ds_map), the older d3d_ switches, the flushes, and the
// registration of the 3D, GPU-state and matrix area. Every change is a
// request to the render-state cache, applied before the next draw.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/ds_mutex.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "library/arrays.h"
#include "library/ds_async.h"
#include "library/ds_map.h"
#include "rendering/batch.h"
#include "rendering/d3d_functions.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/matrix_stack.h"
#include "rendering/render_state.h"
#include "rendering/rendering_services.h"
#include "rendering/texture_table.h"

namespace {

using RS = CRenderStateManager;


// Creates the result as a one-row array sized to the list, then fills that row in list order. The
// getters that return several values end here, so the order of the braces at the call is the index
// order the script sees.
void RealArray(SValue& result, std::initializer_list<double> values) {
  // The array has to be created before the loop, since the loop writes through result.pRefArray.
  // This also replaces the plain real that CountIs may already have put in result.
  Array_Create(result, int32_t(values.size()), SValue{});
  int32_t i = 0;
  for (double v : values) SValue_SetReal(result.pRefArray->rows[0].items[i++], v);
}

// The values of a setter: its arguments, or the first row of one array
// argument holding exactly (or, with atLeast, at least) count values.
bool Values(int argc, SValue* args, int count, bool atLeast, const char* countMessage, const char* arrayMessage,
            SValue*& values) {
  // Separate arguments need no copying: values simply points at args, so callers read v[0], v[1]
  // and so on the same way for both calling forms.
  if (argc == count) {
    values = args;
    return true;
  }
  // Any count other than the full one or a single argument gets countMessage. With count 4, for
  // example, two arguments fail here, while one argument goes on to the array test.
  if (argc != 1) {
    Error_ShowRuntime(countMessage, false);
    return false;
  }
  const SValue& a = args[0];
  // A length of -1 stands for "not a usable array": the wrong kind, a null array or no rows. An
  // empty first row gives 0, so both cases can be told from a valid length by the test below.
  const int32_t length = SValue_Kind(a) == VALUE_ARRAY && a.pRefArray && a.pRefArray->rowCount > 0
                             ? a.pRefArray->rows[0].length
                             : -1;
  // With count 2 and atLeast set, an array of 3 passes and its third item is ignored. With count 4
  // and atLeast clear, only a length of exactly 4 passes.
  if (length < 0 || (atLeast ? length < count : length != count)) {
    Error_ShowRuntime(arrayMessage, false);
    return false;
  }
  // The pointer goes straight into the argument's own first row, so it is good only while that
  // array is alive and not resized. Callers read it at once and don't keep it.
  values = a.pRefArray->rows[0].items;
  return true;
}

constexpr const char* kFormFeedMessageEnd = " - wrong number of parameters (takes a single true\false parameter)";

// One-argument render-state setters.
void SetOne(SValue& result, int argc, SValue* args, const char* name, bool trueFalseMessage, int32_t id, bool asBool) {
  // The return value is -1 whether the call succeeds or fails; a script can't use it to tell the
  // two apart.
  SValue_SetReal(result, -1);
  if (argc != 1) {
    const std::string text =
        std::string(name) + (trueFalseMessage ? kFormFeedMessageEnd : " - should be passed a single parameter");
    Error_ShowRuntime(text.c_str(), false);
    return;
  }
  // With asBool the argument is reduced to exactly 1 or 0 before it is stored. Otherwise the
  // integer goes to the cache unchanged, with no range check here.
  RS::SetRenderState(id, asBool ? (Arg_GetBool(args, 0) ? 1 : 0) : Arg_GetInt32(args, 0));
}

// Stores the integer as given, so 5 is cached as 5; gpu_get_blendenable still reports 1, because
// its getter only tests for non-zero. State 12 is also what the older draw_enable_alphablend
// writes.
VANTOR_BUILTIN(F_GPU_Set_BlendEnable) { SetOne(result, argc, args, "gpu_set_blendenable()", true, 12, false); }
VANTOR_BUILTIN(F_GPU_Set_ZTestEnable) { SetOne(result, argc, args, "gpu_set_ztestenable()", true, 1, false); }
VANTOR_BUILTIN(F_GPU_Set_ZFunc) { SetOne(result, argc, args, "gpu_set_zfunc()", false, 9, false); }
// Passes asBool, so state 4 gets only 0 or 1 from here, unlike the blend and depth test switches
// above, which keep the raw integer.
VANTOR_BUILTIN(F_GPU_Set_ZWriteEnable) { SetOne(result, argc, args, "gpu_set_zwriteenable()", true, 4, true); }
VANTOR_BUILTIN(F_GPU_Set_CullMode) { SetOne(result, argc, args, "gpu_set_cullmode()", false, 8, false); }
VANTOR_BUILTIN(F_GPU_Set_AlphaTestEnable) {
  SetOne(result, argc, args, "gpu_set_alphatestenable()", true, 5, true);
}
VANTOR_BUILTIN(F_GPU_Set_AlphaTestRef) {
  SetOne(result, argc, args, "gpu_set_alphatestref()", false, 10, false);
}
VANTOR_BUILTIN(F_GPU_Set_AlphaTestFunc) {
  SetOne(result, argc, args, "gpu_set_alphatestfunc()", false, 11, false);
}

// Takes (enable, colour, start, end) as four arguments or as one array of exactly four. The four
// values land in states 13, 15, 17 and 18, the same ones gpu_get_fog reads back in that order.
VANTOR_BUILTIN(F_GPU_Set_Fog) {
  SValue_SetReal(result, -1);
  SValue* v = nullptr;
  if (!Values(argc, args, 4, false,
              "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
              "gpu_set_fog() - invalid array (must be 4 values)", v)) {
    return;
  }
  // All four values are converted before the first state is written, so the state requests below
  // work on finished values only.
  const int32_t enable = Arg_GetInt32(v, 0), colour = Arg_GetInt32(v, 1);
  const float start = Arg_GetFloat(v, 2), end = Arg_GetFloat(v, 3);
  RS::SetRenderState(13, enable);
  // Switching fog off leaves the stored colour, start and end as they were, and gpu_get_fog goes
  // on reporting them.
  if (enable == 0) return;
  // Keeps the low 24 bits of the colour and forces the top byte to 0xFF. A colour of 0x0000FF is
  // stored as 0xFF0000FF, and a top byte passed by the script is dropped.
  RS::SetRenderState(15, int32_t((uint32_t(colour) & 0xFFFFFFu) | 0xFF000000u));
  // The cache holds 32-bit integers, so a float is stored as its bit pattern, not converted: 1.0
  // becomes 0x3F800000. Readers must use bit_cast in the other direction, as gpu_get_fog and
  // StateValue do.
  RS::SetRenderState(17, std::bit_cast<int32_t>(start));
  RS::SetRenderState(18, std::bit_cast<int32_t>(end));
}

// The one place where the blend setters write their five states. The alpha factors are written
// even when separate is 0, so they never keep values from an earlier separate-alpha call;
// gpu_get_blendmode relies on this when it compares the two pairs.
void SetBlend(int32_t src, int32_t dst, int32_t srcAlpha, int32_t dstAlpha, int32_t separate) {
  RS::SetRenderState(6, src);
  RS::SetRenderState(7, dst);
  RS::SetRenderState(34, srcAlpha);
  RS::SetRenderState(35, dstAlpha);
  RS::SetRenderState(33, separate);
}

// Turns a mode number into a source and destination factor pair, used for colour and alpha alike.
// Mode 0 gives (5, 6), mode 1 (5, 2), mode 2 (5, 4) and mode 3 (1, 4).
VANTOR_BUILTIN(F_GPU_Set_BlendMode) {
  SValue_SetReal(result, -1);
  if (argc != 1) {
    Error_ShowRuntime("gpu_set_blendmode() - should be passed a single parameter", false);
    return;
  }
  const int32_t mode = Arg_GetInt32(args, 0);
  // Mode 3 is handled apart because it is the only one whose source factor is 1 and not 5.
  if (mode == 3) {
    SetBlend(1, 4, 1, 4, 0);
  } else {
    // Any number other than 1, 2 or 3 falls through to destination 6, so mode 7 acts as mode 0 and
    // reads back as 0. A new mode needs a case here and a matching one in gpu_get_blendmode.
    const int32_t dst = mode == 1 ? 2 : mode == 2 ? 4 : 6;
    SetBlend(5, dst, 5, dst, 0);
  }
}

// Takes the two factors as arguments or as an array of two or more items, the only setter here
// that accepts a longer array. The factors go to the cache without a range check.
VANTOR_BUILTIN(F_GPU_Set_BlendMode_Ext) {
  SValue_SetReal(result, -1);
  SValue* v = nullptr;
  if (!Values(argc, args, 2, true, "gpu_set_blendmode_ext() - should be passed two parameters",
              "gpu_set_blendmode_ext() - invalid array (must be 2 values)", v)) {
    return;
  }
  const int32_t src = Arg_GetInt32(v, 0), dst = Arg_GetInt32(v, 1);
  // The colour factors are repeated for alpha with the separate flag off, so a pair such as (5, 6)
  // set here is recognised by gpu_get_blendmode as mode 0.
  SetBlend(src, dst, src, dst, 0);
}

// Order of the values is source, destination, alpha source, alpha destination. This is the only
// blend setter that turns state 33 on; the next call to either of the other two turns it off
// again.
VANTOR_BUILTIN(F_GPU_Set_BlendMode_Ext_SepAlpha) {
  SValue_SetReal(result, -1);
  SValue* v = nullptr;
  if (!Values(argc, args, 4, false, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
              "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)", v)) {
    return;
  }
  SetBlend(Arg_GetInt32(v, 0), Arg_GetInt32(v, 1), Arg_GetInt32(v, 2), Arg_GetInt32(v, 3), 1);
}

VANTOR_BUILTIN(F_GPU_Set_ColourWriteEnable) {
  SValue_SetReal(result, -1);
  SValue* v = nullptr;
  if (!Values(argc, args, 4, false, "gpu_set_colourwriteenable() - should be passed four parameters",
              "gpu_set_colourwriteenable() - invalid array (must be 4 values)", v)) {
    return;
  }
  int32_t mask = 0;
  // Packs the four switches into one mask, the first in bit 0 and the fourth in bit 3. Arguments
  // (1, 0, 1, 1) give 1 + 4 + 8 = 13. Any non-zero integer counts as on.
  for (int i = 0; i < 4; ++i) mask |= Arg_GetInt32(v, i) != 0 ? 1 << i : 0;
  RS::SetRenderState(24, mask);
}

// Sampler setters: every stage, or one stage (_ext) whose number outside
// 0..7 changes nothing.
struct SSamplerSetter {
  const char* message;
  // The filter setters use the pair 0 and 1 and the repeat setters 2 and 3, so one script call
  // keeps both states of a pair equal. gpu_set_state can still set them apart, since it has a key
  // for each.
  int32_t id, id2;  // id2 -1: one state
  char kind;        // 'b' bool, 'r' bool inverted (repeat), 'i' integer, 'f' float, 'a' anisotropy 1..16
};

// Shared body of the sampler setters. The value is converted according to s.kind, checked, then
// written to one stage or to all eight. The _ext form takes the stage first and the value second;
// the plain form takes the value alone.
void SetSampler(SValue& result, int argc, SValue* args, const SSamplerSetter& s, bool ext) {
  SValue_SetReal(result, -1);
  if (argc != (ext ? 2 : 1)) {
    Error_ShowRuntime(s.message, false);
    return;
  }
  uint32_t stage = 0;
  // The stage is read as unsigned, so the single test against 7 further down covers the whole
  // range and no test for below zero is needed.
  if (ext) stage = Arg_GetUInt32(args, 0);
  const int index = ext ? 1 : 0;
  int32_t value = 0;
  switch (s.kind) {
    case 'b': value = Arg_GetBool(args, index) ? 1 : 0; break;
    // The stored number is the reverse of the script's switch: repeat on is stored as 0 and repeat
    // off as 1. The 'z' kind in the getters undoes this.
    case 'r': value = Arg_GetBool(args, index) ? 0 : 1; break;
    // Float settings travel as their bit pattern, as in the fog setter; the 'f' kind in the
    // getters turns them back.
    case 'f': value = std::bit_cast<int32_t>(Arg_GetFloat(args, index)); break;
    default: value = Arg_GetInt32(args, index); break;
  }
  // An anisotropy outside 1..16 is reported on the debug console and changes nothing, with no
  // runtime error. The test comes before the stage test, so the message appears even when the
  // stage is out of range too.
  if (s.kind == 'a' && (value < 1 || value > 16)) {
    DebugConsole->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
    return;
  }
  if (ext && stage > 7) return;
  // With ext the loop runs once: stage 3 goes from 3 to 3. Without it the loop runs over stages 0
  // to 7. The earlier return for stages above 7 keeps an index outside that range from reaching
  // the cache.
  for (uint32_t st = ext ? stage : 0; st <= (ext ? stage : 7u); ++st) {
    RS::SetSamplerState(int32_t(st), s.id, value);
    // id2 is -1 for settings held in a single state, which skips the second write.
    if (s.id2 >= 0) RS::SetSamplerState(int32_t(st), s.id2, value);
  }
}

// Generates one built-in for each setting. The descriptor is a function-local static, so it is
// built once and every call passes the same one to SetSampler.
#define SAMPLER_SETTER(Name, message, id, id2, kind, ext)                                  \
  VANTOR_BUILTIN(F_GPU_Set_##Name) {                                                       \
    static const SSamplerSetter s{message, id, id2, kind};                                 \
    SetSampler(result, argc, args, s, ext);                                                \
  }

// Each setting has a plain and an _ext line that must agree on the ids and the kind and differ in
// name, message and the last argument. The kind must also suit the matching SAMPLER_GETTER line
// below: 'b' with 'l', 'r' with 'z', 'a' with 'i'.
SAMPLER_SETTER(TexFilter, "gpu_set_texfilter() - should be passed a single parameter", 0, 1, 'b', false)
SAMPLER_SETTER(TexFilter_Ext, "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)", 0,
               1, 'b', true)
SAMPLER_SETTER(TexRepeat, "gpu_set_texrepeat() - should be passed a single parameter", 2, 3, 'r', false)
SAMPLER_SETTER(TexRepeat_Ext, "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)", 2,
               3, 'r', true)
SAMPLER_SETTER(TexMipFilter, "gpu_set_texmipfilter() - should be passed a single parameter", 4, -1, 'i', false)
SAMPLER_SETTER(TexMipFilter_Ext,
               "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)", 4, -1, 'i',
               true)
SAMPLER_SETTER(TexMipBias, "gpu_set_texmipbias() - should be passed a single parameter", 7, -1, 'f', false)
SAMPLER_SETTER(TexMipBias_Ext, "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)", 7,
               -1, 'f', true)
SAMPLER_SETTER(TexMinMip, "gpu_set_texminmip() - should be passed a single parameter", 5, -1, 'f', false)
SAMPLER_SETTER(TexMinMip_Ext, "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)",
               5, -1, 'f', true)
SAMPLER_SETTER(TexMaxMip, "gpu_set_texmaxmip() - should be passed a single parameter", 6, -1, 'f', false)
SAMPLER_SETTER(TexMaxMip_Ext, "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)",
               6, -1, 'f', true)
SAMPLER_SETTER(TexMaxAniso, "gpu_set_texmaxaniso() - should be passed a single parameter", 8, -1, 'a', false)
SAMPLER_SETTER(TexMaxAniso_Ext,
               "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)", 8, -1, 'a',
               true)
SAMPLER_SETTER(TexMipEnable, "gpu_set_texmipenable() - should be passed a single parameter", 9, -1, 'i', false)
SAMPLER_SETTER(TexMipEnable_Ext,
               "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,enable)", 9, -1, 'i',
               true)

// Getters: the requested value; failure value and message on a wrong count.
bool CountIs(SValue& result, int argc, int count, double failure, const char* message) {
  // The failure value is stored before the count is checked, so a caller that returns early after
  // a good count also reports failure. gpu_get_blendmode and GetSampler depend on this.
  SValue_SetReal(result, failure);
  if (argc == count) return true;
  Error_ShowRuntime(message, false);
  return false;
}

// Generates a getter for one render state. Non-boolean values pass through uint32_t, so the result
// is never negative: a stored -1 reads as 4294967295. A wrong argument count gives 0, the same
// number as a switch that is off.
#define RENDER_GETTER(Name, id, isBool, message)                                                    \
  VANTOR_BUILTIN(F_GPU_Get_##Name) {                                                                \
    if (!CountIs(result, argc, 0, 0, message)) return;                                              \
    const int32_t v = RS::GetRenderState(id);                                                       \
    SValue_SetReal(result, isBool ? (v != 0 ? 1 : 0) : double(uint32_t(v)));                              \
  }

// The ids have to match those of the setters above. The four enable switches pass isBool, which
// reduces any non-zero stored value to 1; factors, functions and references come back as stored.
RENDER_GETTER(BlendEnable, 12, true, "gpu_get_blendenable() - shouldn't take any arguments")
RENDER_GETTER(ZTestEnable, 1, true, "gpu_get_ztestenable() - shouldn't take any arguments")
RENDER_GETTER(ZFunc, 9, false, "gpu_get_zfunc() - shouldn't take any arguments")
RENDER_GETTER(ZWriteEnable, 4, true, "gpu_get_zwriteenable() - shouldn't take any arguments")
RENDER_GETTER(CullMode, 8, false, "gpu_get_cullmode() - shouldn't take any arguments")
RENDER_GETTER(BlendMode_Src, 6, false, "gpu_get_blendmode_src() - shouldn't take any arguments")
RENDER_GETTER(BlendMode_Dest, 7, false, "gpu_get_blendmode_dest() - shouldn't take any arguments")
RENDER_GETTER(BlendMode_SrcAlpha, 34, false, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments")
RENDER_GETTER(BlendMode_DestAlpha, 35, false, "gpu_get_blendmode_destalpha() - shouldn't take any arguments")
RENDER_GETTER(AlphaTestEnable, 5, true, "gpu_get_alphatestenable() - shouldn't take any arguments")
RENDER_GETTER(AlphaTestRef, 10, false, "gpu_get_alphatestref() - shouldn't take any arguments")
RENDER_GETTER(AlphaTestFunc, 11, false, "gpu_get_alphatestfunc() - shouldn't take any arguments")

VANTOR_BUILTIN(F_GPU_Get_Fog) {
  // Mirrors the order of gpu_set_fog. The enable value is reduced to 1 or 0, the colour is
  // returned with its forced top byte, and start and end are turned from bit patterns back into
  // floats.
  RealArray(result, {RS::GetRenderState(13) != 0 ? 1.0 : 0.0, double(uint32_t(RS::GetRenderState(15))),
                     std::bit_cast<float>(RS::GetRenderState(17)), std::bit_cast<float>(RS::GetRenderState(18))});
}

// Works backwards from the stored factors to a mode number. It returns -1 when the factors match
// none of the four modes, so a script can tell that an _ext setter chose something else.
VANTOR_BUILTIN(F_GPU_Get_BlendMode) {
  if (!CountIs(result, argc, 0, -1, "gpu_get_blendmode() - shouldn't take any arguments")) return;
  const int32_t src = RS::GetRenderState(6), dst = RS::GetRenderState(7);
  // A mode number describes one pair used for colour and alpha, so differing pairs leave the -1
  // from CountIs. State 33 isn't consulted: separate factors that happen to be equal still give a
  // mode.
  if (src != RS::GetRenderState(34) || dst != RS::GetRenderState(35)) return;
  // The exact reverse of the table in gpu_set_blendmode; the two must change together. Source 5
  // with destination 4, for example, reads as mode 2.
  if (src == 1 && dst == 4) SValue_SetReal(result, 3);
  else if (src == 5 && dst == 2) SValue_SetReal(result, 1);
  else if (src == 5 && dst == 4) SValue_SetReal(result, 2);
  else if (src == 5 && dst == 6) SValue_SetReal(result, 0);
}

// Reports the colour factors only. When the alpha factors were set apart, the _sepalpha getter is
// the one that returns all four.
VANTOR_BUILTIN(F_GPU_Get_BlendMode_Ext) {
  if (!CountIs(result, argc, 0, -1, "gpu_get_blendmode_ext() - shouldn't take any arguments")) return;
  RealArray(result, {double(uint32_t(RS::GetRenderState(6))), double(uint32_t(RS::GetRenderState(7)))});
}

VANTOR_BUILTIN(F_GPU_Get_BlendMode_Ext_SepAlpha) {
  if (!CountIs(result, argc, 0, -1, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments")) return;
  RealArray(result, {double(uint32_t(RS::GetRenderState(6))), double(uint32_t(RS::GetRenderState(7))),
                     double(uint32_t(RS::GetRenderState(34))), double(uint32_t(RS::GetRenderState(35)))});
}

VANTOR_BUILTIN(F_GPU_Get_ColourWriteEnable) {
  if (!CountIs(result, argc, 0, 0, "gpu_get_colorwriteenable_r() - shouldn't take any arguments")) return;
  const int32_t m = RS::GetRenderState(24);
  // Unpacks the mask in the order the setter packed it: 13 comes back as 1, 0, 1, 1, so the array
  // can be handed straight to the setter.
  RealArray(result, {double(m & 1), double((m >> 1) & 1), double((m >> 2) & 1), double((m >> 3) & 1)});
}

// Describes one sampler getter. The failure value is what the script receives on a wrong argument
// count or a stage above 7.
struct SSamplerGetter {
  const char* message;
  int32_t id;
  char kind;  // 'l' equals 1, 'z' equals 0, 'i' integer, 'f' float
  double failure;
};

// Shared body of the sampler getters: count check, stage check, one read from the cache, then
// conversion by g.kind. A paired setting is judged by the first state of its pair alone, id 0 for
// the filter and id 2 for repeat.
void GetSampler(SValue& result, int argc, SValue* args, const SSamplerGetter& g, bool ext) {
  if (!CountIs(result, argc, ext ? 1 : 0, g.failure, g.message)) return;
  // The plain getter reads stage 0 only. After a plain setter this stands for all eight stages,
  // but a later _ext call on stage 3, say, isn't visible through it.
  const uint32_t stage = ext ? Arg_GetUInt32(args, 0) : 0;
  // Returns with the failure value that CountIs already stored, and without a message.
  if (stage > 7) return;
  const int32_t v = RS::GetSamplerState(int32_t(stage), g.id);
  switch (g.kind) {
    case 'l': SValue_SetReal(result, v == 1 ? 1 : 0); break;
    // Undoes the inversion of the repeat setter: a stored 0 means repeat is on and is reported as
    // 1.
    case 'z': SValue_SetReal(result, v == 0 ? 1 : 0); break;
    case 'f': SValue_SetReal(result, std::bit_cast<float>(v)); break;
    default: SValue_SetReal(result, double(uint32_t(v))); break;
  }
}

// The getter counterpart of SAMPLER_SETTER, again with one static descriptor for each generated
// function. ext decides whether a stage argument is expected.
#define SAMPLER_GETTER(Name, message, id, kind, failure, ext)                               \
  VANTOR_BUILTIN(F_GPU_Get_##Name) {                                                        \
    static const SSamplerGetter g{message, id, kind, failure};                              \
    GetSampler(result, argc, args, g, ext);                                                 \
  }

// Filter and repeat fail with 0 and the other settings with -1. For the first two, a bad stage
// therefore can't be told from a setting that is off.
SAMPLER_GETTER(TexFilter, "gpu_get_texfilter() - shouldn't take any arguments", 0, 'l', 0, false)
SAMPLER_GETTER(TexFilter_Ext, "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index", 0, 'l',
               0, true)
SAMPLER_GETTER(TexRepeat, "gpu_get_texrepeat() - shouldn't take any arguments", 2, 'z', 0, false)
SAMPLER_GETTER(TexRepeat_Ext, "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index", 2, 'z',
               0, true)
SAMPLER_GETTER(TexMipFilter, "gpu_get_texmipfilter() - shouldn't take any arguments", 4, 'i', -1, false)
SAMPLER_GETTER(TexMipFilter_Ext,
               "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index", 4, 'i', -1,
               true)
SAMPLER_GETTER(TexMipBias, "gpu_get_texmipbias() - shouldn't take any parameters", 7, 'f', -1, false)
SAMPLER_GETTER(TexMipBias_Ext, "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index",
               7, 'f', -1, true)
SAMPLER_GETTER(TexMinMip, "gpu_get_texminmip() - shouldn't take any parameters", 5, 'f', -1, false)
SAMPLER_GETTER(TexMinMip_Ext, "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index", 5,
               'f', -1, true)
SAMPLER_GETTER(TexMaxMip, "gpu_get_texmaxmip() - shouldn't take any parameters", 6, 'f', -1, false)
SAMPLER_GETTER(TexMaxMip_Ext, "gpu_get_texmaxmip_ext() - should take stage index", 6, 'f', -1, true)
SAMPLER_GETTER(TexMaxAniso, "gpu_get_texmaxaniso() - shouldn't take any parameters", 8, 'i', -1, false)
SAMPLER_GETTER(TexMaxAniso_Ext, "gpu_get_texmaxaniso_ext() - should take stage index", 8, 'i', -1, true)
SAMPLER_GETTER(TexMipEnable, "gpu_get_texmipenable() - shouldn't take any parameters", 9, 'i', -1, false)
SAMPLER_GETTER(TexMipEnable_Ext, "gpu_get_texmipenable_ext() - should take stage index", 9, 'i', -1, true)

VANTOR_BUILTIN(F_GPU_Push_State) { RS::SaveState(); }
// Takes back the state stored through gpu_push_state, so scripts should pair the two calls. Both
// pass straight to the state manager and set no result of their own.
VANTOR_BUILTIN(F_GPU_Pop_State) { RS::RestoreState(); }

// Ties a ds_map key to a state id. isFloat marks the states held as float bit patterns, so that
// the map carries readable numbers and not raw bits.
struct SStateKey {
  const char* key;
  int32_t id;
  bool isFloat;
};
// Used in both directions: gpu_get_state writes these keys and gpu_set_state looks them up by
// exact match. Renaming one means maps built with the old name no longer set that state. The
// isFloat flags must agree with how the setters store the value.
const SStateKey kRenderKeys[] = {
    {"blendenable", 12, false},     {"ztestenable", 1, false},    {"zfunc", 9, false},
    {"zwriteenable", 4, false},     {"fogenable", 13, false},     {"fogcolor", 15, false},
    {"fogstart", 17, true},         {"fogend", 18, true},         {"cullmode", 8, false},
    {"srcblend", 6, false},         {"destblend", 7, false},      {"srcblendalpha", 34, false},
    {"destblendalpha", 35, false},  {"sepalphaenable", 33, false}, {"colorwriteenable", 24, false},
    {"alphatestenable", 5, false},  {"alphatestref", 10, false},  {"alphatestfunc", 11, false},
};
// These are prefixes: the stage number is appended, giving magfilter0 to magfilter7. gpu_set_state
// stops at the first prefix that matches, so no entry may be the beginning of another one.
const SStateKey kSamplerKeys[] = {
    {"magfilter", 0, false}, {"minfilter", 1, false}, {"mipfilter", 4, false}, {"addressu", 2, false},
    {"addressv", 3, false},  {"mipmip", 5, true},     {"maxmip", 6, true},     {"mipbias", 7, true},
    {"maxaniso", 8, false},  {"mipenable", 9, false},
};

// Turns a cached state into a script number, and EntryValue goes the other way. Bits 0x3F800000
// give 1.0 when isFloat is set and 1065353216 when it isn't.
double StateValue(int32_t v, bool isFloat) { return isFloat ? double(std::bit_cast<float>(v)) : double(uint32_t(v)); }

// Builds a new map with 18 render entries and 10 sampler settings for each of 8 stages, 98 entries
// in all, and returns its id. Nothing here destroys the map; it is left to the script that
// receives the id.
VANTOR_BUILTIN(F_GPU_Get_State) {
  SValue_SetReal(result, -1);
  // The lock is held until the function returns, which covers creating the map, looking it up and
  // filling it.
  DsMutexLock lock;
  const int32_t id = DsMap_CreateFromPairs(nullptr, 0);
  CDsMap* map = DsMap_GetById(id);
  if (!map) return;
  for (const SStateKey& k : kRenderKeys) {
    map->AddStringKey(k.key, nullptr, StateValue(RS::GetRenderState(k.id), k.isFloat));
  }
  for (const SStateKey& k : kSamplerKeys) {
    for (int32_t stage = 0; stage < 8; ++stage) {
      const std::string key = k.key + std::to_string(stage);
      map->AddStringKey(key.c_str(), nullptr, StateValue(RS::GetSamplerState(stage, k.id), k.isFloat));
    }
  }
  // The id replaces the -1 only once the map is complete, so a failed lookup above returns -1.
  SValue_SetReal(result, id);
}

// Passes the map value as a one-item argument list, so entries go through the same Arg_
// conversions as the direct setters. Floats are then stored as bit patterns.
int32_t EntryValue(SValue& value, bool isFloat) {
  return isFloat ? std::bit_cast<int32_t>(Arg_GetFloat(&value, 0)) : Arg_GetInt32(&value, 0);
}

// Applies the states named in a map. Only keys that are present change anything, so a script may
// pass a map with just a few entries. The result remains -1 even on success.
VANTOR_BUILTIN(F_GPU_Set_State) {
  SValue_SetReal(result, -1);
  if (argc != 1) {
    Error_ShowRuntime("gpu_set_state() - wrong number of arguments - should take ds_map", false);
    return;
  }
  const int32_t id = Arg_GetInt32(args, 0);
  DsMutexLock lock;
  CDsMap* map = DsMap_GetById(id);
  if (!map) {
    Error_ShowRuntime("gpu_set_state() - ds_map index is invalid", false);
    return;
  }
  // Moves on by looking up the successor of the current key, so the body must not add or remove
  // entries. The order of the entries is the map's own, and nothing here relies on it.
  for (SDsMapEntry* e = map->FindFirst(); e; e = map->FindNext(e->key)) {
    // Entries whose key isn't a string can't name a state and are skipped silently, as are string
    // keys that match neither table.
    if (SValue_Kind(e->key) != VALUE_STRING || !e->key.pRefString) continue;
    const char* key = e->key.pRefString->m_pString;
    if (!key) continue;
    bool done = false;
    for (const SStateKey& k : kRenderKeys) {
      if (std::strcmp(key, k.key) == 0) {
        // States are written directly, without the logic of the individual setters. A map with
        // fogenable 0 still sets the fog colour and range, which gpu_set_fog would have left
        // alone.
        RS::SetRenderState(k.id, EntryValue(e->value, k.isFloat));
        done = true;
        break;
      }
    }
    // A key found among the render states is finished, so the sampler prefixes are tried only for
    // the rest.
    if (done) continue;
    for (const SStateKey& k : kSamplerKeys) {
      const size_t n = std::strlen(k.key);
      if (std::strncmp(key, k.key, n) != 0) continue;
      // Reads the stage from the text after the prefix: mipbias3 gives 3. strtoull returns 0 when
      // no digits follow, so a bare mipbias addresses stage 0.
      const uint64_t stage = std::strtoull(key + n, nullptr, 10);
      // A stage above 7, as in mipbias9, is ignored without a message, in line with the _ext
      // setters.
      if (stage <= 7) RS::SetSamplerState(int32_t(stage), k.id, EntryValue(e->value, k.isFloat));
      break;
    }
  }
}

// The older switches of version-1 content.
VANTOR_BUILTIN(F_D3D_Start) {
  // The mode change goes through the graphics layer and not directly to the render-state cache as
  // in the gpu_ setters. The result is always 1.
  GR_D3D_Set3DMode(true);
  SValue_SetReal(result, 1);
}
VANTOR_BUILTIN(F_D3D_End) {
  GR_D3D_Set3DMode(false);
  SValue_SetReal(result, 1);
}
// This and the following switches read their arguments without looking at argc; the counts they
// expect are the ones given in their rows in kRows. They set no result.
VANTOR_BUILTIN(F_D3D_Set_Perspective) { GR_D3D_SetPerspective(Arg_GetBool(args, 0)); }
VANTOR_BUILTIN(F_D3D_Set_Hidden) { GR_D3D_SetHidden(Arg_GetBool(args, 0)); }
VANTOR_BUILTIN(F_D3D_Set_Depth) { GR_SetDepth(Arg_GetFloat(args, 0)); }
VANTOR_BUILTIN(F_D3D_Set_Shading) { GR_D3D_SetShading(Arg_GetBool(args, 0)); }
VANTOR_BUILTIN(F_D3D_Set_Fog) {
  const bool on = Arg_GetBool(args, 0);
  // The colour is rounded to the nearest whole number before it is reduced to 32 bits, so 254.6
  // becomes 255 and isn't cut down to 254.
  const uint32_t colour = uint32_t(int64_t(std::lround(Arg_GetReal(args, 1))));
  // Start and end are passed as signed 16-bit whole numbers, a range of -32768 to 32767, whereas
  // gpu_set_fog keeps them as floats.
  GR_D3D_SetFog(on, colour, int16_t(Arg_GetInt32(args, 2)), int16_t(Arg_GetInt32(args, 3)));
}
VANTOR_BUILTIN(F_D3D_Set_Culling) { GR_D3D_SetCulling(Arg_GetBool(args, 0)); }
VANTOR_BUILTIN(F_D3D_Set_ZWriteEnable) { GR_D3D_SetZWriteEnable(Arg_GetBool(args, 0)); }
// Writes the same state as gpu_set_blendenable, so the old and the new name act on one switch.
VANTOR_BUILTIN(F_Draw_Enable_AlphaBlend) { RS::SetRenderState(12, Arg_GetInt32(args, 0)); }
VANTOR_BUILTIN(F_Draw_Flush) { Batch_Flush(); }
VANTOR_BUILTIN(F_Draw_Texture_Flush) {
  // Queued geometry is sent out first, because draws still waiting in the batch may refer to
  // textures that the next call affects.
  Batch_Flush();
  Texture_FlushAll(false);
}

}  // namespace

// Registers the built-ins of this area and prepares two pieces of start-up state for version-2
// runs. Run_Version2 has to be settled before this is called, since it is read here directly.
void InitD3DFunctions() {
  // Short names for the last column, which says in which kind of run a row is available: v1 for
  // the d3d_ family, v2 for gpu_ and matrix_stack_, and all for the matrix_, frustum_ and flush
  // functions both share.
  const EBuiltinRuns v1 = BUILTIN_VERSION1_ONLY, v2 = BUILTIN_VERSION2_ONLY, all = BUILTIN_ALL_RUNS;
  // Each row gives the script name, the handler and the argument count. A count of -1 marks the
  // handlers that accept either separate values or one array and check argc themselves through
  // Values. Spelling variants such as color and colour share a handler, as do the d3d_light_ and
  // draw_light_ names, so a change to one handler affects all its names.
  static const SBuiltinRow kRows[] = {
      {"d3d_start", F_D3D_Start, 0, 0, v1},
      {"d3d_end", F_D3D_End, 0, 0, v1},
      {"d3d_set_perspective", F_D3D_Set_Perspective, 1, 0, v1},
      {"d3d_set_hidden", F_D3D_Set_Hidden, 1, 0, v1},
      {"d3d_set_depth", F_D3D_Set_Depth, 1, 0, v1},
      {"d3d_set_shading", F_D3D_Set_Shading, 1, 0, v1},
      {"d3d_set_fog", F_D3D_Set_Fog, 4, 0, v1},
      {"d3d_set_culling", F_D3D_Set_Culling, 1, 0, v1},
      {"d3d_set_zwriteenable", F_D3D_Set_ZWriteEnable, 1, 0, v1},
      {"d3d_primitive_begin", F_D3D_Primitive_Begin, 1, 0, v1},
      {"d3d_primitive_begin_texture", F_D3D_Primitive_Begin_Texture, 2, 0, v1},
      {"d3d_primitive_end", F_D3D_Primitive_End, 0, 0, v1},
      {"d3d_vertex", F_D3D_Vertex, 3, 0, v1},
      {"d3d_vertex_color", F_D3D_Vertex_Colour, 5, 0, v1},
      {"d3d_vertex_colour", F_D3D_Vertex_Colour, 5, 0, v1},
      {"d3d_vertex_texture", F_D3D_Vertex_Texture, 5, 0, v1},
      {"d3d_vertex_texture_color", F_D3D_Vertex_Texture_Colour, 7, 0, v1},
      {"d3d_vertex_texture_colour", F_D3D_Vertex_Texture_Colour, 7, 0, v1},
      {"d3d_vertex_normal", F_D3D_Vertex_Normal, 6, 0, v1},
      {"d3d_vertex_normal_color", F_D3D_Vertex_Normal_Colour, 8, 0, v1},
      {"d3d_vertex_normal_colour", F_D3D_Vertex_Normal_Colour, 8, 0, v1},
      {"d3d_vertex_normal_texture", F_D3D_Vertex_Normal_Texture, 8, 0, v1},
      {"d3d_vertex_normal_texture_color", F_D3D_Vertex_Normal_Texture_Colour, 10, 0, v1},
      {"d3d_vertex_normal_texture_colour", F_D3D_Vertex_Normal_Texture_Colour, 10, 0, v1},
      {"d3d_draw_block", F_D3D_Draw_Block, 9, 0, v1},
      {"d3d_draw_cylinder", F_D3D_Draw_Cylinder, 11, 0, v1},
      {"d3d_draw_cone", F_D3D_Draw_Cone, 11, 0, v1},
      {"d3d_draw_ellipsoid", F_D3D_Draw_Ellipsoid, 10, 0, v1},
      {"d3d_draw_wall", F_D3D_Draw_Wall, 9, 0, v1},
      {"d3d_draw_floor", F_D3D_Draw_Floor, 9, 0, v1},
      {"d3d_set_projection", F_D3D_Set_Projection, 9, 0, v1},
      {"d3d_set_projection_ext", F_D3D_Set_Projection_Ext, 13, 0, v1},
      {"d3d_set_projection_ortho", F_D3D_Set_Projection_Ortho, 5, 0, v1},
      {"d3d_set_projection_perspective", F_D3D_Set_Projection_Perspective, 5, 0, v1},
      {"d3d_transform_set_identity", F_D3D_Transform_Set_Identity, 0, 0, v1},
      {"d3d_transform_set_translation", F_D3D_Transform_Set_Translation, 3, 0, v1},
      {"d3d_transform_set_scaling", F_D3D_Transform_Set_Scaling, 3, 0, v1},
      {"d3d_transform_set_rotation_x", F_D3D_Transform_Set_Rotation_X, 1, 0, v1},
      {"d3d_transform_set_rotation_y", F_D3D_Transform_Set_Rotation_Y, 1, 0, v1},
      {"d3d_transform_set_rotation_z", F_D3D_Transform_Set_Rotation_Z, 1, 0, v1},
      {"d3d_transform_set_rotation_axis", F_D3D_Transform_Set_Rotation_Axis, 4, 0, v1},
      {"d3d_transform_add_translation", F_D3D_Transform_Add_Translation, 3, 0, v1},
      {"d3d_transform_add_scaling", F_D3D_Transform_Add_Scaling, 3, 0, v1},
      {"d3d_transform_add_rotation_x", F_D3D_Transform_Add_Rotation_X, 1, 0, v1},
      {"d3d_transform_add_rotation_y", F_D3D_Transform_Add_Rotation_Y, 1, 0, v1},
      {"d3d_transform_add_rotation_z", F_D3D_Transform_Add_Rotation_Z, 1, 0, v1},
      {"d3d_transform_add_rotation_axis", F_D3D_Transform_Add_Rotation_Axis, 4, 0, v1},
      {"d3d_transform_stack_clear", F_D3D_Transform_Stack_Clear, 0, 0, v1},
      {"d3d_transform_stack_empty", F_D3D_Transform_Stack_Empty, 0, 0, v1},
      {"d3d_transform_stack_push", F_D3D_Transform_Stack_Push, 0, 0, v1},
      {"d3d_transform_stack_pop", F_D3D_Transform_Stack_Pop, 0, 0, v1},
      {"d3d_transform_stack_top", F_D3D_Transform_Stack_Top, 0, 0, v1},
      {"d3d_transform_stack_discard", F_D3D_Transform_Stack_Discard, 0, 0, v1},
      {"d3d_transform_vertex", F_D3D_Transform_Vertex, 3, 0, v1},
      {"d3d_model_create", F_D3D_Model_Create, 0, 0, v1},
      {"d3d_model_destroy", F_D3D_Model_Destroy, 1, 0, v1},
      {"d3d_model_clear", F_D3D_Model_Clear, 1, 0, v1},
      {"d3d_model_load", F_D3D_Model_Load, 2, 0, v1},
      {"d3d_model_save", F_D3D_Model_Save, 2, 0, v1},
      {"d3d_model_load_buffer", F_D3D_Model_Load_Buffer, 2, 0, v1},
      {"d3d_model_save_buffer", F_D3D_Model_Save_Buffer, 2, 0, v1},
      {"d3d_model_draw", F_D3D_Model_Draw, 5, 0, v1},
      {"d3d_model_primitive_begin", F_D3D_Model_Primitive_Begin, 2, 0, v1},
      {"d3d_model_primitive_end", F_D3D_Model_Primitive_End, 1, 0, v1},
      {"d3d_model_vertex", F_D3D_Model_Vertex, 4, 0, v1},
      {"d3d_model_vertex_color", F_D3D_Model_Vertex_Colour, 6, 0, v1},
      {"d3d_model_vertex_colour", F_D3D_Model_Vertex_Colour, 6, 0, v1},
      {"d3d_model_vertex_texture", F_D3D_Model_Vertex_Texture, 6, 0, v1},
      {"d3d_model_vertex_texture_color", F_D3D_Model_Vertex_Texture_Colour, 8, 0, v1},
      {"d3d_model_vertex_texture_colour", F_D3D_Model_Vertex_Texture_Colour, 8, 0, v1},
      {"d3d_model_vertex_normal", F_D3D_Model_Vertex_Normal, 7, 0, v1},
      {"d3d_model_vertex_normal_color", F_D3D_Model_Vertex_Normal_Colour, 9, 0, v1},
      {"d3d_model_vertex_normal_colour", F_D3D_Model_Vertex_Normal_Colour, 9, 0, v1},
      {"d3d_model_vertex_normal_texture", F_D3D_Model_Vertex_Normal_Texture, 9, 0, v1},
      {"d3d_model_vertex_normal_texture_color", F_D3D_Model_Vertex_Normal_Texture_Colour, 11, 0, v1},
      {"d3d_model_vertex_normal_texture_colour", F_D3D_Model_Vertex_Normal_Texture_Colour, 11, 0, v1},
      {"d3d_model_block", F_D3D_Model_Block, 9, 0, v1},
      {"d3d_model_cylinder", F_D3D_Model_Cylinder, 11, 0, v1},
      {"d3d_model_cone", F_D3D_Model_Cone, 11, 0, v1},
      {"d3d_model_ellipsoid", F_D3D_Model_Ellipsoid, 10, 0, v1},
      {"d3d_model_wall", F_D3D_Model_Wall, 9, 0, v1},
      {"d3d_model_floor", F_D3D_Model_Floor, 9, 0, v1},
      {"d3d_light_define_ambient", F_D3D_Light_Define_Ambient, 1, 0, v1},
      {"d3d_light_define_direction", F_D3D_Light_Define_Direction, 5, 0, v1},
      {"d3d_light_define_point", F_D3D_Light_Define_Point, 6, 0, v1},
      {"d3d_light_enable", F_D3D_Light_Enable, 2, 0, v1},
      {"d3d_set_lighting", F_D3D_Set_Lighting, 1, 0, v1},
      {"Zanthe_EnableAlphaBlend", F_Draw_Enable_AlphaBlend, 1, 0, v1},
      {"draw_enable_alphablend", F_Draw_Enable_AlphaBlend, 1, 0, v1},
      {"matrix_get", F_Matrix_Get, 1, 0, all},
      {"matrix_set", F_Matrix_Set, 2, 0, all},
      {"matrix_build_identity", F_Matrix_Build_Identity, 0, 0, all},
      {"matrix_build", F_Matrix_Build, 9, 0, all},
      {"matrix_build_lookat", F_Matrix_Build_LookAt, 9, 0, all},
      {"matrix_build_projection_ortho", F_Matrix_Build_Projection_Ortho, 4, 0, all},
      {"matrix_build_projection_perspective", F_Matrix_Build_Projection_Perspective, 4, 0, all},
      {"matrix_build_projection_perspective_fov", F_Matrix_Build_Projection_Perspective_Fov, 4, 0, all},
      {"matrix_multiply", F_Matrix_Multiply, 2, 0, all},
      {"matrix_transform_vertex", F_Matrix_Transform_Vertex, 4, 0, all},
      {"frustum_build", F_Frustum_Build, 0, 0, all},
      {"frustum_test_sphere", F_Frustum_Test_Sphere, 4, 0, all},
      {"draw_texture_flush", F_Draw_Texture_Flush, 0, 0, all},
      {"draw_flush", F_Draw_Flush, 0, 0, all},
      {"matrix_stack_push", F_Matrix_Stack_Push, 1, 0, v2},
      {"matrix_stack_pop", F_Matrix_Stack_Pop, 0, 0, v2},
      {"matrix_stack_set", F_Matrix_Stack_Set, 1, 0, v2},
      {"matrix_stack_clear", F_Matrix_Stack_Clear, 0, 0, v2},
      {"matrix_stack_top", F_Matrix_Stack_Top, 0, 0, v2},
      {"matrix_stack_is_empty", F_Matrix_Stack_Is_Empty, 0, 0, v2},
      {"gpu_set_blendenable", F_GPU_Set_BlendEnable, 1, 0, v2},
      {"gpu_set_ztestenable", F_GPU_Set_ZTestEnable, 1, 0, v2},
      {"gpu_set_zfunc", F_GPU_Set_ZFunc, 1, 0, v2},
      {"gpu_set_zwriteenable", F_GPU_Set_ZWriteEnable, 1, 0, v2},
      {"gpu_set_fog", F_GPU_Set_Fog, -1, 0, v2},
      {"gpu_set_cullmode", F_GPU_Set_CullMode, 1, 0, v2},
      {"gpu_set_blendmode", F_GPU_Set_BlendMode, 1, 0, v2},
      {"gpu_set_blendmode_ext", F_GPU_Set_BlendMode_Ext, -1, 0, v2},
      {"gpu_set_blendmode_ext_sepalpha", F_GPU_Set_BlendMode_Ext_SepAlpha, -1, 0, v2},
      {"gpu_set_colorwriteenable", F_GPU_Set_ColourWriteEnable, -1, 0, v2},
      {"gpu_set_colourwriteenable", F_GPU_Set_ColourWriteEnable, -1, 0, v2},
      {"gpu_set_alphatestenable", F_GPU_Set_AlphaTestEnable, 1, 0, v2},
      {"gpu_set_alphatestref", F_GPU_Set_AlphaTestRef, 1, 0, v2},
      {"gpu_set_alphatestfunc", F_GPU_Set_AlphaTestFunc, 1, 0, v2},
      {"gpu_set_texfilter", F_GPU_Set_TexFilter, 1, 0, v2},
      {"gpu_set_texfilter_ext", F_GPU_Set_TexFilter_Ext, 2, 0, v2},
      {"gpu_set_texrepeat", F_GPU_Set_TexRepeat, 1, 0, v2},
      {"gpu_set_texrepeat_ext", F_GPU_Set_TexRepeat_Ext, 2, 0, v2},
      {"gpu_set_tex_filter", F_GPU_Set_TexFilter, 1, 0, v2},
      {"gpu_set_tex_filter_ext", F_GPU_Set_TexFilter_Ext, 2, 0, v2},
      {"gpu_set_tex_repeat", F_GPU_Set_TexRepeat, 1, 0, v2},
      {"gpu_set_tex_repeat_ext", F_GPU_Set_TexRepeat_Ext, 2, 0, v2},
      {"gpu_set_tex_mip_filter", F_GPU_Set_TexMipFilter, 1, 0, v2},
      {"gpu_set_tex_mip_filter_ext", F_GPU_Set_TexMipFilter_Ext, 2, 0, v2},
      {"gpu_set_tex_mip_bias", F_GPU_Set_TexMipBias, 1, 0, v2},
      {"gpu_set_tex_mip_bias_ext", F_GPU_Set_TexMipBias_Ext, 2, 0, v2},
      {"gpu_set_tex_min_mip", F_GPU_Set_TexMinMip, 1, 0, v2},
      {"gpu_set_tex_min_mip_ext", F_GPU_Set_TexMinMip_Ext, 2, 0, v2},
      {"gpu_set_tex_max_mip", F_GPU_Set_TexMaxMip, 1, 0, v2},
      {"gpu_set_tex_max_mip_ext", F_GPU_Set_TexMaxMip_Ext, 2, 0, v2},
      {"gpu_set_tex_max_aniso", F_GPU_Set_TexMaxAniso, 1, 0, v2},
      {"gpu_set_tex_max_aniso_ext", F_GPU_Set_TexMaxAniso_Ext, 2, 0, v2},
      {"gpu_set_tex_mip_enable", F_GPU_Set_TexMipEnable, 1, 0, v2},
      {"gpu_set_tex_mip_enable_ext", F_GPU_Set_TexMipEnable_Ext, 2, 0, v2},
      {"gpu_get_blendenable", F_GPU_Get_BlendEnable, 0, 0, v2},
      {"gpu_get_ztestenable", F_GPU_Get_ZTestEnable, 0, 0, v2},
      {"gpu_get_zfunc", F_GPU_Get_ZFunc, 0, 0, v2},
      {"gpu_get_zwriteenable", F_GPU_Get_ZWriteEnable, 0, 0, v2},
      {"gpu_get_fog", F_GPU_Get_Fog, 0, 0, v2},
      {"gpu_get_cullmode", F_GPU_Get_CullMode, 0, 0, v2},
      {"gpu_get_blendmode", F_GPU_Get_BlendMode, 0, 0, v2},
      {"gpu_get_blendmode_ext", F_GPU_Get_BlendMode_Ext, 0, 0, v2},
      {"gpu_get_blendmode_ext_sepalpha", F_GPU_Get_BlendMode_Ext_SepAlpha, 0, 0, v2},
      {"gpu_get_blendmode_src", F_GPU_Get_BlendMode_Src, 0, 0, v2},
      {"gpu_get_blendmode_dest", F_GPU_Get_BlendMode_Dest, 0, 0, v2},
      {"gpu_get_blendmode_srcalpha", F_GPU_Get_BlendMode_SrcAlpha, 0, 0, v2},
      {"gpu_get_blendmode_destalpha", F_GPU_Get_BlendMode_DestAlpha, 0, 0, v2},
      {"gpu_get_colorwriteenable", F_GPU_Get_ColourWriteEnable, 0, 0, v2},
      {"gpu_get_colourwriteenable", F_GPU_Get_ColourWriteEnable, 0, 0, v2},
      {"gpu_get_alphatestenable", F_GPU_Get_AlphaTestEnable, 0, 0, v2},
      {"gpu_get_alphatestref", F_GPU_Get_AlphaTestRef, 0, 0, v2},
      {"gpu_get_alphatestfunc", F_GPU_Get_AlphaTestFunc, 0, 0, v2},
      {"gpu_get_texfilter", F_GPU_Get_TexFilter, 0, 0, v2},
      {"gpu_get_texfilter_ext", F_GPU_Get_TexFilter_Ext, 1, 0, v2},
      {"gpu_get_texrepeat", F_GPU_Get_TexRepeat, 0, 0, v2},
      {"gpu_get_texrepeat_ext", F_GPU_Get_TexRepeat_Ext, 1, 0, v2},
      {"gpu_get_tex_filter", F_GPU_Get_TexFilter, 0, 0, v2},
      {"gpu_get_tex_filter_ext", F_GPU_Get_TexFilter_Ext, 1, 0, v2},
      {"gpu_get_tex_repeat", F_GPU_Get_TexRepeat, 0, 0, v2},
      {"gpu_get_tex_repeat_ext", F_GPU_Get_TexRepeat_Ext, 1, 0, v2},
      {"gpu_get_tex_mip_filter", F_GPU_Get_TexMipFilter, 0, 0, v2},
      {"gpu_get_tex_mip_filter_ext", F_GPU_Get_TexMipFilter_Ext, 1, 0, v2},
      {"gpu_get_tex_mip_bias", F_GPU_Get_TexMipBias, 0, 0, v2},
      {"gpu_get_tex_mip_bias_ext", F_GPU_Get_TexMipBias_Ext, 1, 0, v2},
      {"gpu_get_tex_min_mip", F_GPU_Get_TexMinMip, 0, 0, v2},
      {"gpu_get_tex_min_mip_ext", F_GPU_Get_TexMinMip_Ext, 1, 0, v2},
      {"gpu_get_tex_max_mip", F_GPU_Get_TexMaxMip, 0, 0, v2},
      {"gpu_get_tex_max_mip_ext", F_GPU_Get_TexMaxMip_Ext, 1, 0, v2},
      {"gpu_get_tex_max_aniso", F_GPU_Get_TexMaxAniso, 0, 0, v2},
      {"gpu_get_tex_max_aniso_ext", F_GPU_Get_TexMaxAniso_Ext, 1, 0, v2},
      {"gpu_get_tex_mip_enable", F_GPU_Get_TexMipEnable, 0, 0, v2},
      {"gpu_get_tex_mip_enable_ext", F_GPU_Get_TexMipEnable_Ext, 1, 0, v2},
      {"gpu_push_state", F_GPU_Push_State, 0, 0, v2},
      {"gpu_pop_state", F_GPU_Pop_State, 0, 0, v2},
      {"gpu_get_state", F_GPU_Get_State, 0, 0, v2},
      {"gpu_set_state", F_GPU_Set_State, 1, 0, v2},
      {"draw_light_define_ambient", F_D3D_Light_Define_Ambient, 1, 0, v2},
      {"draw_light_define_direction", F_D3D_Light_Define_Direction, 5, 0, v2},
      {"draw_light_define_point", F_D3D_Light_Define_Point, 6, 0, v2},
      {"draw_light_enable", F_D3D_Light_Enable, 2, 0, v2},
      {"draw_set_lighting", F_D3D_Set_Lighting, 1, 0, v2},
      {"draw_light_get_ambient", F_Draw_Light_Get_Ambient, 0, 0, v2},
      {"draw_light_get", F_Draw_Light_Get, 1, 0, v2},
      {"draw_get_lighting", F_Draw_Get_Lighting, 0, 0, v2},
  };
  // Version-2 runs start with a draw colour of full white and full alpha. In other runs this
  // function leaves the colour as it is.
  if (Run_Version2) GraphicsDevice.drawColour = 0xFFFFFFFFu;
  Code_Function_RegisterRows(kRows);
  // Puts an identity matrix in the bottom entry of the matrix stack, so that version-2 content
  // starts from a transform that changes nothing. The matrix_stack_ functions are registered for
  // these runs only.
  if (Run_Version2) Matrix_Identity(MatrixStack.entries[0]);
}

#undef SAMPLER_SETTER
#undef RENDER_GETTER
#undef SAMPLER_GETTER
