#pragma once
// The scenario language's lines for reading aloud (docs/SCENARIOS.md): `speech start`,
// `speech pause`, `speech resume`, `speech stop`, `speech engine NAME [VOICE...]`,
// `speech engines none`, `audio-service ADDRESS|none`, and the printed item `speech`.
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/headless/headless_device.h"

namespace scenario {

// Carries out `words` (the line, from "speech" on); false with `error` set when it cannot.
bool runSpeechLine(platform::headless::Device& device, const std::vector<std::string>& words, std::string& error);

// "speech: reading John 3:17 word 4/21 \"And God didn't...\"", or "speech: idle".
void printSpeech(platform::headless::Device& device, std::ostream& out);

}  // namespace scenario
