// Game shaders through the vantor program: shaders from the game file drawn
// with uniforms set by scripts, a shader that fails to compile reported on the
// console and drawn with the default program, and the shader list's indices
// past an absent entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "code_builders.h"
#include "image_compare.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// Each test writes a small game as text, runs it offscreen and judges it by two outputs: the lines
// its scripts print and the pixels of the screenshot. The helpers here return script code rather
// than values, so a string built once is run again wherever it is pasted into an event. Create
// events and creation code make the resources and print their state; draw events then use those
// resources through globals. Shapes are placed so that each sampled pixel lies well inside one of
// them or in an empty area, and the colour found there tells which program or texture drew it.
std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }
// Prints one value on a line of its own, which lets the tests look for a value together with its
// line break.
std::string Show(const std::string& value) { return Drop(Call("show_debug_message", {value})); }

// The absent entry takes no index, so broken is shader 1. The whole tint entry must stay on the
// first line, because ShaderGame cuts it out at the first real line break; the escaped breaks
// within the shader texts are a backslash and an n here, and do not end the cut.
const char* const kShaders =
    "shader tint vertex \"attribute vec3 in_Position; attribute vec4 in_Colour; attribute vec2 in_TextureCoord;\\n"
    "uniform mat4 vn_Matrices[5]; varying vec4 v_colour;\\n"
    "void main() { gl_Position = vn_Matrices[4] * vec4(in_Position, 1.0); v_colour = in_Colour; }\\n\""
    " fragment \"precision mediump float; varying vec4 v_colour; uniform vec4 u_tint;\\n"
    "void main() { gl_FragColor = v_colour * u_tint; }\\n\""
    " attributes in_Position in_Colour in_TextureCoord\n"
    "shader_absent\n"
    "shader broken vertex \"void main() { gl_Position = vec4(0.0); }\""
    " fragment \"void main() { gl_FragColor = undeclared_thing; }\"\n";

// Shader 0 tints red, shader 2 (the same texts under another name, after the
// absent entry and the broken shader) green, set right after it is selected;
// the broken shader 1 draws white with the default program; nothing drawn stays black.
std::string ShaderGame(bool extended) {
  // The + 1 keeps the line break, so the copy is a complete entry when it is appended.
  const std::string first = std::string(kShaders).substr(0, std::string(kShaders).find('\n') + 1);
  // The copy loses its leading "shader tint " and gets a new name, with "version 2" added for the
  // extended form. It lands at index 2, after tint at 0 and broken at 1.
  const std::string shaders = std::string(kShaders) + (extended ? "shader tint2 version 2 " : "shader tint2 ") +
                              first.substr(std::string("shader tint ").size());
  // This is code, not a handle: pasted into the draw event, it looks the uniform up again at each
  // draw.
  const std::string tint = Call("shader_get_uniform", {Num(0), Str("u_tint")});
  const std::string tint2 = Call("shader_get_uniform", {Num(2), Str("u_tint")});
  // Four values are printed once, at creation. The draw event sets white first, so vertex colour
  // times tint gives the tint itself: white times (1, 0, 0, 1) is red. Each shader_set comes
  // before its own uniform, and three of the four 32-pixel quarters are covered.
  return "major 2\nwindow 64 64\n" + shaders +
         "object drawer\n  event create\n" + Show(Call("shader_is_compiled", {Num(0)})) +
         Show(Call("shader_is_compiled", {Num(1)})) + Show(Call("shader_is_compiled", {Num(2)})) +
         Show(Call("shaders_are_supported")) +
         "  end\n  event draw\n" + Do("draw_set_colour", {Num(0xFFFFFF)}) + Do("shader_set", {Num(0)}) +
         Do("shader_set_uniform_f", {tint, Num(1), Num(0), Num(0), Num(1)}) +
         Do("draw_rectangle", {Num(0), Num(0), Num(31), Num(31), Num(0)}) + Do("shader_set", {Num(2)}) +
         Do("shader_set_uniform_f", {tint2, Num(0), Num(1), Num(0), Num(1)}) +
         Do("draw_rectangle", {Num(32), Num(0), Num(63), Num(31), Num(0)}) + Do("shader_set", {Num(1)}) +
         Do("draw_rectangle", {Num(0), Num(32), Num(31), Num(63), Num(0)}) + Do("shader_reset") +
         "  end\nend\nroom r0 width 64 height 64 colour 0\n  instance drawer 0 0\nend\n";
}

// Both forms of the copied entry must give the same picture and the same printed lines.
TEST(Shaders, UniformsFromScriptsTintTheDrawingAndAFailingShaderDrawsWithTheDefaultProgram) {
  for (bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "extended entries" : "classic entries");
    CTempFolder folder;
    WriteBytes(folder.File("game.ios"), Game(ShaderGame(extended)));
    const SRunResult run = RunOffscreenFrames(folder, 2, {"--screenshot", folder.File("shot.png")});
    // A shader that fails to compile must not end the run.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Error compiling shader:\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("undeclared_thing"), std::string::npos) << "the failing source follows its log";
    // Shaders 0, 1 and 2, then shaders_are_supported. The four lines must follow one another, so a
    // print added between them in the create event breaks this match.
    EXPECT_NE(run.out.find("1\n0\n1\n1\n"), std::string::npos) << run.out;
    SImage image;
    std::string error;
    ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error << run.out << run.err;
    ASSERT_EQ(image.width, 64);
    struct SCase {
      int x, y;
      uint32_t rgb;
      const char* what;
    };
    // One point in each quarter, at least eight pixels from its edges, so rounding at a
    // rectangle's border cannot change the result.
    for (const SCase& c : {SCase{10, 10, 0xFF0000, "shader 0 tinted red"},
                           SCase{40, 10, 0x00FF00, "shader 2, past the absent entry, tinted green"},
                           SCase{10, 40, 0xFFFFFF, "the broken shader: the default program"},
                           SCase{40, 40, 0x000000, "nothing drawn"}}) {
      const uint8_t* p = image.At(c.x, c.y);
      // Packs the bytes with red highest: 255, 0, 0 becomes 0xFF0000.
      EXPECT_EQ((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2], c.rgb) << c.what;
    }
  }
}

TEST(Shaders, AShaderWithoutSourcesIsNamedOnTheConsole) {
  CTempFolder folder;
  const SRunResult run = RunOffscreenGame(
      folder, "shader ghost no_sources\nroom r0\n  creation_code\n" +
                  Show(Call("shader_is_compiled", {Num(0)})) + "  end\nend\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const size_t line = run.out.find("Invalid shader (is it marked as incompatible type for this target?) \"ghost\":\n");
  ASSERT_NE(line, std::string::npos) << run.out;
  // The search starts at the message, whose own closing line break can serve as the first one in
  // "\n0\n"; a 0 printed right after the message is therefore found.
  EXPECT_NE(run.out.find("\n0\n", line), std::string::npos) << "not compiled: " << run.out;
}

// The second layer gets no shader, so its white square shows that the first layer's shader does
// not carry over.
TEST(Shaders, ALayersShaderDrawsItsInstancesOnly) {
  // Two instances of one object draw white squares where they stand; the
  // layer of the first is given a shader that keeps only green.
  const std::string game =
      "major 2\nwindow 64 64\n"
      "shader green vertex \"attribute vec3 in_Position; attribute vec4 in_Colour; "
      "uniform mat4 vn_Matrices[5]; varying vec4 v_colour; "
      "void main() { gl_Position = vn_Matrices[4] * vec4(in_Position, 1.0); v_colour = in_Colour; }\""
      " fragment \"precision mediump float; varying vec4 v_colour; "
      "void main() { gl_FragColor = v_colour * vec4(0.0, 1.0, 0.0, 1.0); }\"\n"
      "object square\n  event draw\n" + Do("draw_set_colour", {Num(0xFFFFFF)}) +
      Do("draw_rectangle", {Var("self.x"), Var("self.y"),
                            "    push.v self.x\n    push.d 15\n    add.d.v\n",
                            "    push.v self.y\n    push.d 15\n    add.d.v\n", Num(0)}) +
      "  end\nend\n"
      "room r0 width 64 height 64 colour 0\n  instance square 0 0 id 100001\n  instance square 32 32 id 100002\n"
      "  creation_code\n" + Do("layer_shader", {Num(101), Num(0)}) + "  end\n"
      "  layer Shaded 101 100 instances 100001\n  layer Plain 102 200 instances 100002\nend\n";
  CTempFolder folder;
  SRunResult run;
  SImage image;
  ASSERT_TRUE(ScreenshotOf(folder, game, run, image));
  // The squares span 0 to 15 and 32 to 47 on both axes. White times (0, 1, 0, 1) leaves green.
  EXPECT_EQ(image.Rgb(8, 8), 0x00FF00u) << run.out;
  EXPECT_EQ(image.Rgb(40, 40), 0xFFFFFFu);
  // Right of the first square and above the second: the room's black background.
  EXPECT_EQ(image.Rgb(40, 8), 0x000000u);
}

// Texture values of pointer kind, as surface_get_texture gives them: bound to
// a shader's second sampler (the left half reads the red surface), drawn by
// vertex_submit (the right half, white vertices times the red surface) and
// measured by texture_get_texel_width (a 16-pixel surface).
TEST(Shaders, PointerTextureValuesBindDrawAndMeasure) {
  // The second sampler is read at a fixed point, so the rectangle's texture coordinates do not
  // matter, and the vertex colour is not used. The base texture's term keeps that sampler in use,
  // but adds at most 0.001 x 255 = 0.255 of a level, which rounds away and leaves an exact red.
  const std::string shader =
      "shader second vertex \"attribute vec3 in_Position; attribute vec4 in_Colour; attribute vec2 in_TextureCoord;\\n"
      "uniform mat4 vn_Matrices[5]; varying vec2 v_uv;\\n"
      "void main() { gl_Position = vn_Matrices[4] * vec4(in_Position, 1.0); v_uv = in_TextureCoord; }\\n\""
      " fragment \"precision mediump float; varying vec2 v_uv; uniform sampler2D vn_BaseTexture;"
      " uniform sampler2D u_second;\\n"
      "void main() { gl_FragColor = texture2D(u_second, vec2(0.5)) + texture2D(vn_BaseTexture, v_uv) * 0.001; }\\n\""
      " attributes in_Position in_Colour in_TextureCoord\n";
  // The calls follow the order in which the format declares its parts: position, colour, texture
  // coordinate. Change one and the other must change too.
  auto vertex = [](double x, double y, double u, double v) {
    return Do("vertex_position_3d", {Var("global.vb"), Num(x), Num(y), Num(0)}) +
           Do("vertex_colour", {Var("global.vb"), Num(0xFFFFFF), Num(1)}) +
           Do("vertex_texcoord", {Var("global.vb"), Num(u), Num(v)});
  };
  // Pasted in three places, each of which asks for the texture anew; global.s must hold the
  // surface before the first.
  const std::string texture = Call("surface_get_texture", {Var("global.s")});
  // Six vertices make two triangles over x 32 to 64 and y 0 to 32. The printed number is 1 divided
  // by the texel width, 1 / (1/16) = 16, rounded so that a small floating-point error still prints
  // 16.
  const std::string create =
      Store("global.s", Call("surface_create", {Num(16), Num(16)})) + Do("vertex_format_begin") +
      Do("vertex_format_add_position_3d") + Do("vertex_format_add_colour") + Do("vertex_format_add_texcoord") +
      Store("global.f", Call("vertex_format_end")) + Store("global.vb", Call("vertex_create_buffer")) +
      Do("vertex_begin", {Var("global.vb"), Var("global.f")}) + vertex(32, 0, 0, 0) + vertex(64, 0, 1, 0) +
      vertex(64, 32, 1, 1) + vertex(64, 32, 1, 1) + vertex(32, 32, 0, 1) + vertex(32, 0, 0, 0) +
      Do("vertex_end", {Var("global.vb")}) +
      Show(Call("round", {"    push.d 1\n" + Call("texture_get_texel_width", {texture}) + "    div.v.d\n"}));
  // The surface is filled and released as target before anything reads it, since sampling a
  // texture while drawing into it is undefined in OpenGL. Script colours hold red in the low byte,
  // so 0x0000FF reads back as 0xFF0000. The shader is reset before vertex_submit, so the right
  // half tests the texture argument and not the sampler binding.
  const std::string draw =
      Do("surface_set_target", {Var("global.s")}) + Do("draw_clear", {Num(0x0000FF)}) + Do("surface_reset_target") +
      Do("draw_set_colour", {Num(0xFFFFFF)}) + Do("shader_set", {Num(0)}) +
      Do("texture_set_stage", {Call("shader_get_sampler_index", {Num(0), Str("u_second")}), texture}) +
      Do("draw_rectangle", {Num(0), Num(0), Num(31), Num(31), Num(0)}) + Do("shader_reset") +
      Do("vertex_submit", {Var("global.vb"), Num(4), texture});
  const std::string game = "major 2\nwindow 64 32\n" + shader + "object painter\n  event create\n" + create +
                           "  end\n  event draw\n" + draw +
                           "  end\nend\nroom r0 width 64 height 32 colour 0\n  instance painter 0 0\nend\n";
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game(game));
  const SRunResult run = RunOffscreenFrames(folder, 2, {"--screenshot", folder.File("shot.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {"16"}, missing)) << "the texel width of the surface\n" << run.out;
  SImage image;
  std::string error;
  ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error << run.out << run.err;
  EXPECT_EQ(image.Rgb(16, 16), 0xFF0000u) << "the shader's second sampler";
  EXPECT_EQ(image.Rgb(48, 16), 0xFF0000u) << "the vertex buffer drawn with the surface";
}

TEST(VertexBuffers, AScriptBuiltBufferDrawsAndAFrozenOneToo) {
  // Create: a format of position, colour and texture coordinate and two
  // buffers of one square each (red at the left, blue at the right, frozen).
  auto vertex = [](const std::string& vb, double x, double y, double colour) {
    // The texture coordinates are constant because the submits below pass -1 as texture; the
    // expected colours are the vertex colours alone.
    return Do("vertex_position_3d", {Var(vb), Num(x), Num(y), Num(0)}) +
           Do("vertex_colour", {Var(vb), Num(colour), Num(1)}) + Do("vertex_texcoord", {Var(vb), Num(0), Num(0)});
  };
  // Two triangles from y 8 to 24 that repeat two corners, hence six vertices for each square.
  auto square = [&](const std::string& vb, double x0, double x1, double colour) {
    return vertex(vb, x0, 8, colour) + vertex(vb, x1, 8, colour) + vertex(vb, x1, 24, colour) +
           vertex(vb, x1, 24, colour) + vertex(vb, x0, 24, colour) + vertex(vb, x0, 8, colour);
  };
  // The format is finished before vertex_begin takes it, and the second buffer is frozen after its
  // vertex_end, once its contents are complete. The vertex count of the first buffer is printed:
  // 6.
  const std::string create =
      Do("vertex_format_begin") + Do("vertex_format_add_position_3d") + Do("vertex_format_add_colour") +
      Do("vertex_format_add_texcoord") + Store("global.f", Call("vertex_format_end")) +
      Store("global.a", Call("vertex_create_buffer")) + Store("global.b", Call("vertex_create_buffer")) +
      Do("vertex_begin", {Var("global.a"), Var("global.f")}) + square("global.a", 8, 24, 0x0000FF) +
      Do("vertex_end", {Var("global.a")}) + Do("vertex_begin", {Var("global.b"), Var("global.f")}) +
      square("global.b", 40, 56, 0xFF0000) + Do("vertex_end", {Var("global.b")}) +
      Do("vertex_freeze", {Var("global.b")}) + Show(Call("vertex_get_number", {Var("global.a")}));
  const std::string draw = Do("vertex_submit", {Var("global.a"), Num(4), Num(-1)}) +
                           Do("vertex_submit", {Var("global.b"), Num(4), Num(-1)});
  const std::string game = "major 2\nwindow 64 32\nobject painter\n  event create\n" + create +
                           "  end\n  event draw\n" + draw +
                           "  end\nend\nroom r0 width 64 height 32 colour 0\n  instance painter 0 0\nend\n";
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game(game));
  const SRunResult run = RunOffscreenFrames(folder, 2, {"--screenshot", folder.File("shot.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("6\n"), std::string::npos) << run.out;
  SImage image;
  std::string error;
  ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error << run.out << run.err;
  // The script colour 0x0000FF is red and 0xFF0000 is blue, so the two values appear swapped in
  // the image.
  EXPECT_EQ(image.Rgb(16, 16), 0xFF0000u) << "the built buffer";
  EXPECT_EQ(image.Rgb(48, 16), 0x0000FFu) << "the frozen buffer";
  // x 32 lies in the gap between the squares, which end at 24 and begin at 40.
  EXPECT_EQ(image.Rgb(32, 16), 0x000000u);
}

}  }  // namespace
