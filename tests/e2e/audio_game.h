// Written games for the audio engine's streams, sync groups, emitters and
// the listener: code through calls with literal or variable arguments, run
// unpaced with the loopback device written to a WAV file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio/sound_analysis.h"
#include "run_vantor.h"
#include "sound_game.h"

// An argument: a number (with a point: a real), a "text", or a variable.
inline std::string AudioGame_Push(const std::string& a) {
  if (!a.empty() && a[0] == '"') return "    push.s " + a + "\n    conv.s.v\n";
  if (!a.empty() && (isdigit(static_cast<unsigned char>(a[0])) || a[0] == '-')) {
    if (a.find('.') != std::string::npos) return "    push.d " + a + "\n    conv.d.v\n";
    return "    push.i " + a + "\n    conv.i.v\n";
  }
  return "    push.v " + a + "\n";
}
// The call, its result left on the stack.
inline std::string AudioGame_CallKeep(const std::string& name, const std::vector<std::string>& args) {
  std::string code;
  for (auto a = args.rbegin(); a != args.rend(); ++a) code += AudioGame_Push(*a);
  return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
inline std::string AudioGame_Call(const std::string& name, const std::vector<std::string>& args) {
  return AudioGame_CallKeep(name, args) + "    popz.v\n";
}
// var = name(args).
inline std::string AudioGame_Set(const std::string& var, const std::string& name, const std::vector<std::string>& args) {
  return AudioGame_CallKeep(name, args) + "    pop.v.v " + var + "\n";
}
// Prints "<label> <name(args)>" on the console.
inline std::string AudioGame_Show(const std::string& label, const std::string& name,
                                  const std::vector<std::string>& args) {
  return "    push.s \"" + label + " \"\n    conv.s.v\n" + AudioGame_CallKeep(name, args) +
         "    call.i string 1\n    add.v.v\n    call.i show_debug_message 1\n    popz.v\n";
}

// A game of 60 frames a second whose step runs steps[frame] in that frame
// (global.n counts frames from 0), with the sound lines given.
inline std::string AudioGame_Text(const std::string& sounds, const std::vector<std::pair<int, std::string>>& steps) {
  std::string step;
  for (const auto& [frame, body] : steps) step += SoundGame_AtFrame(frame, body);
  return "speed 60\n"
         "global_init\n    push.i 0\n    pop.v.i global.n\nend\n" +
         sounds +
         "object ctl\n  event step\n" + step +
         "    push.v global.n\n    push.i 1\n    add.i.v\n    pop.v.v global.n\n  end\nend\n"
         "room r speed 60\n  instance ctl 0 0\nend\n";
}

struct SAudioRun {
  std::vector<int16_t> samples;  // stereo, 44,100 Hz
  std::string out;
};

// Runs folder/game.ios for frames unpaced frames, its sound into a WAV file.
inline SAudioRun AudioGame_Run(const CTempFolder& folder, int frames) {
  SAudioRun run;
  const std::string wav = folder.File("out.wav");
  const SRunResult result = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", std::to_string(frames),
                                               "--no-frame-limit", "--sound-wav", wav, folder.File("game.ios")});
  EXPECT_EQ(result.status, 0) << result.err;
  run.out = result.out;
  int channels = 0, rate = 0;
  run.samples = ReadWavSamples(wav, &channels, &rate);
  EXPECT_EQ(channels, 2);
  return run;
}

// Samples of one channel from frame a up to frame b (735 sample frames each).
inline std::vector<int16_t> AudioGame_Frames(const std::vector<int16_t>& stereo, int channel, int a, int b) {
  const std::vector<int16_t> one = SoundChannel(stereo, channel);
  const size_t from = std::min(one.size(), size_t(a) * 735), to = std::min(one.size(), size_t(b) * 735);
  return std::vector<int16_t>(one.begin() + from, one.begin() + to);
}

// The longest run of samples quieter than level.
inline size_t AudioGame_LongestQuiet(const std::vector<int16_t>& samples, int level) {
  size_t run = 0, longest = 0;
  for (int16_t s : samples) {
    run = std::abs(s) < level ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Index of the first and one past the last sample louder than level; (0, 0) when none.
inline std::pair<size_t, size_t> AudioGame_Sounding(const std::vector<int16_t>& samples, int level) {
  size_t first = samples.size(), last = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > level) {
      first = std::min(first, i);
      last = i + 1;
    }
  }
  return first < last ? std::make_pair(first, last) : std::make_pair(size_t(0), size_t(0));
}
