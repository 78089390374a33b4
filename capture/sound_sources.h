#pragma once
// The sources of the sound server, listed through the server's own client library (libpulse) on a
// main loop of their own, for `oscillograf --list-sources`: no event loop and no device is needed.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// A source as the sound server lists it.
struct SoundSource {
    std::string name;
    std::string description;
    bool isDefault = false;
};

// The sources of the sound server the environment names (PULSE_SERVER and the client
// configuration), in the server's order. False, and no sources, when no server answers.
bool listSoundSources(std::vector<SoundSource> &sources);

// Writes one line per source, "* NAME\tDESCRIPTION" for the default one and "  NAME\tDESCRIPTION"
// for the others. False when no server answers (nothing is written).
bool printSoundSources(std::ostream &out);

// Writes the sources one a line as printSoundSources does.
void writeSoundSources(std::ostream &out, const std::vector<SoundSource> &sources);

// For a source asked for by name (--source NAME) that the server does not list: a message, ending
// in a newline, that names it and lists the sources there are as --list-sources prints them.
// Empty when the server lists a source of exactly that name.
std::string unknownSourceMessage(std::string_view name, const std::vector<SoundSource> &sources);
