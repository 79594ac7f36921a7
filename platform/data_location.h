// Where a program keeps the files it makes for its user: the desktop store, the phone
// program's settings and its simulated phone.
//
// A program run from its build tree keeps them beside itself, where they have always
// been: its executable lies in the bin/ folder of a CMake build tree (a folder named
// "bin" whose parent holds CMakeCache.txt), and it may create files there. Every other
// program -- installed under a prefix such as /usr or ~/.local, copied elsewhere, or in
// a build tree it may not write to -- keeps them in a folder of its own in the user's
// data home: $XDG_DATA_HOME when that is an absolute path, else $HOME/.local/share, as
// the XDG base directory rules say.
//
// Asking for a place makes nothing: help texts and the About box name it without a
// trace. Whoever first writes a file there calls MakeDataDirectory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// What the choice rests on.
struct DataLocationFacts {
  std::filesystem::path program_dir;  // the executable's folder; empty when unknown
  bool program_dir_writable = false;  // the user may create files in it
  std::string xdg_data_home;          // XDG_DATA_HOME as set; empty when unset
  std::string home;                   // the user's home; empty when unknown
};

// The facts of the running program: ProgramDirectory(), access(2) for writing,
// XDG_DATA_HOME, and HOME when it is absolute, else the home the password database
// gives. Reads the environment, so not while another thread changes it.
DataLocationFacts CurrentDataLocationFacts();

// The folder where the program named |app| ("Chatledger", "Parcelkeep") keeps its
// files: |facts.program_dir| in its build tree, otherwise <data home>/<app>. Empty
// when neither applies (no home is known). Looks for the build tree's CMakeCache.txt
// but changes nothing.
std::filesystem::path DataDirectory(const DataLocationFacts& facts, std::string_view app);

// The same for the running program.
std::filesystem::path DataDirectory(std::string_view app);

// Makes |dir| and every missing folder above it, each with mode 0700 (the messages
// kept there are nobody else's business); folders that exist keep their mode. True
// when |dir| is a folder afterwards; otherwise false with the reason as the calling
// thread's last error (system_message.h).
bool MakeDataDirectory(const std::filesystem::path& dir);

}  // namespace platform
