// The game-file writer: complete game data files from a readable text
// description (see tools/GAME_FILES.md). Test tooling.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm_shapes.h"
#include "assembler.h"
#include "game_writer_assets.h"
#include "game_writer_fonts.h"

struct SGameLanguage {
  std::string name;
  std::string region;
  std::vector<std::string> texts;
};

// A raw chunk appended after the standard ones (for loader tests).
struct SRawChunk {
  std::string id;
  std::vector<uint8_t> data;
};

// A block of code in the assembler's syntax: a script, a global
// initialisation code or a plain code unit.
struct SGameCode {
  std::string kind;  // "script", "global_init" or "code"
  std::string name;
  std::string text;
  int line = 0;
};

// An event of an object: its code is the code block at index code.
struct SGameEvent {
  int32_t type = 0;
  int32_t subtype = 0;
  std::string otherObject;  // collision events: the other object's name
  size_t code = 0;
};

struct SGameObject {
  std::string name;
  int32_t sprite = -1;
  bool visible = true;
  bool solid = false;
  bool persistent = false;
  int32_t depth = 0;
  std::string parent;
  int32_t parentIndex = -1;
  int32_t mask = -1;
  std::vector<SGameEvent> events;
  // Physics settings (written from format level 6; friction, awake and kinematic from 9).
  bool usesPhysics = false, sensor = false, awake = true, kinematic = false;
  int32_t shape = 1, group = 0;
  float density = 0.5f, restitution = 0.1f, linearDamping = 0.1f, angularDamping = 0.1f, friction = 0.2f;
  std::vector<float> shapePoints;  // x, y pairs
};

struct SGameInstance {
  std::string object;
  int32_t objectIndex = -1;
  int32_t x = 0, y = 0;
  int32_t id = 0;           // 0: the next id
  int32_t creationCode = -1;  // index of a code block
  int32_t preCreateCode = -1;  // index of a code block
};

// A layer of a version-2 room (type 1 background, 2 instances, 3 assets, 4 tilemap).
struct SGameLayerTile {
  int32_t x = 0, y = 0, sprite = 0, left = 0, top = 0, width = 0, height = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
};
struct SGameLayerSprite {
  std::string name;
  int32_t sprite = 0, x = 0, y = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
};
struct SGameLayer {
  std::string name;
  bool hasName = true;
  int32_t id = 0, type = 0, depth = 0;
  float x = 0, y = 0, hspeed = 0, vspeed = 0;
  bool visible = true;
  int32_t sprite = -1;                // background
  uint32_t colour = 0xFFFFFFFF;       // background
  std::vector<int32_t> instanceIds;   // instances
  std::vector<SGameLayerTile> tiles;  // assets
  std::vector<SGameLayerSprite> sprites;
  int32_t tileset = -1, width = 0, height = 0;  // tilemap
  std::vector<uint32_t> cells;
};

struct SGameRoom {
  std::string name;
  std::string caption;
  int32_t width = 640, height = 480, speed = 30;
  bool persistent = false;
  uint32_t colour = 0;
  int32_t creationCode = -1;  // index of a code block
  bool physics = false;       // the room has a physics world
  float gravityX = 0, gravityY = 10, pixelsToMetres = 0.1f;
  std::vector<SGameInstance> instances;
  std::vector<SGameLayer> layers;  // written only when there is one
};

// A timeline: moments at step times, each running a code block.
struct SGameMoment {
  int32_t time = 0;
  size_t code = 0;
};
struct SGameTimeline {
  std::string name;
  std::vector<SGameMoment> moments;
};

// Extension packages (EXTN): a package names its class and holds files; a
// file names its init and final functions and holds functions. An absent
// text (written as offset 0) is an empty optional.
struct SGameExtensionFunction {
  std::optional<std::string> name, externalName;
  int32_t id = 0, kind = 11, returnType = 2;
  std::vector<int32_t> argumentTypes;  // 1 string, 2 real
};
struct SGameExtensionFile {
  std::optional<std::string> fileName, initName, finalName;
  int32_t kind = 1;
  std::vector<SGameExtensionFunction> functions;
};
struct SGameExtension {
  std::optional<std::string> name, className;
  std::vector<SGameExtensionFile> files;
};

struct SGameDescription {
  int formatLevel = 17;
  int32_t major = 2;
  std::string project = "Game";
  std::string display = "Game";
  std::string config = "Default";
  int32_t gameId = 0;
  int32_t windowWidth = 640;
  int32_t windowHeight = 480;
  uint32_t windowFlags = 0;
  float speed = 60.0f;
  bool debuggerDisabled = true;
  int32_t debuggerPort = 6502;
  int32_t lastInstanceId = 100000;
  int32_t lastTileId = 10000000;
  std::vector<int32_t> roomOrder;

  bool newOptionsLayout = true;
  int32_t optionsVersion = 2;
  std::map<std::string, int64_t> options;       // by name: see GAME_FILES.md
  std::map<uint32_t, uint32_t> optionWords;     // raw words of the options record, by byte offset
  std::vector<std::pair<std::string, std::string>> constants;

  std::vector<std::string> languageEntries;
  std::vector<SGameLanguage> languages;
  std::vector<std::string> strings;
  std::vector<SGameSprite> sprites;
  std::vector<SGameBackground> backgrounds;
  std::vector<SGameTexture> textures;
  std::vector<SGamePageEntry> pageEntries;
  std::vector<SGameEmbedded> embedded;
  uint32_t embeddedVersion = 1;
  std::vector<SGamePath> paths;
  std::vector<SGameFont> fonts;
  int32_t fontCodeBytes = 512;  // bytes of FONT's code-point table written
  std::vector<SGameSound> sounds;
  std::vector<SGameShader> shaders;
  std::vector<std::vector<uint8_t>> audioImages;  // the AUDO entries, in order
  std::vector<std::string> audioGroups;           // the AGRP entries' names, in order

  std::vector<SGameCode> code;
  std::vector<SGameObject> objects;
  std::vector<SGameRoom> rooms;
  std::vector<SGameTimeline> timelines;
  AsmShapes shapes = AsmShapes::Ours;  // the instruction shapes the code is written in
  SAsmProgram program;  // the assembled code, one unit per block in order

  std::vector<SGameExtension> extensions;

  std::vector<std::string> omittedChunks;
  std::vector<SRawChunk> rawChunks;
};

// Parses the text form into game (whose shapes a `shapes` line may change);
// false with "line N: ..." in error.
bool GameWriter_Parse(std::string_view text, SGameDescription& game, std::string& error);
// The whole game data file.
std::vector<uint8_t> GameWriter_Build(const SGameDescription& game);
// Parses and builds, the code in the shapes given (unless the text names
// its own); false with a message when the text does not parse.
bool GameWriter_BuildFromText(std::string_view text, std::vector<uint8_t>& file, std::string& error,
                              AsmShapes shapes = AsmShapes::Ours);
bool GameWriter_WriteFile(const std::string& path, const std::vector<uint8_t>& file);
