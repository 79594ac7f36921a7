// The folder of files beside a web page, "NAME_files/" for the page "NAME.html", and
// how an export replaces an older page and its files together.
//
// Each export writes its files into a generation of its own, a subfolder with a number
// no other export of the page used ("NAME_files/7/"); the page names files through it
// ("NAME_files/7/2024-03-01_122955_Ann_IMG_0042.jpg"). The steps and what a kill at
// each one leaves:
//   1. Files are written into the new generation, each synced (SaveUnderFreeName).
//      Killed here: the old page and its generation are untouched; the new generation
//      is a stray that no page refers to.
//   2. Seal: the generation, the files folder and the page's folder are synced, so that
//      the names survive a crash. Killed here: as after 1.
//   3. The page is published by atomic rename (file_replacement.h). Killed before the
//      rename: as after 1; after it: the new page with every file it names.
//   4. Sweep: every other generation (the old page's and strays of killed exports) is
//      removed, and the folder itself when this export wrote no files. Killed here:
//      the new page is whole; what is left is swept by the next export.
// A failed export removes its own generation (Discard); the old page never named it.
// (When the page's rename was done and only the folder's sync after it failed, the new
// page names the generation, and it stays.)
// A page whose export has no parts gets no generation, and the sweep removes an older
// export's folder. Only numbered subfolders are ever removed: anything else a person
// put into the folder stays, and keeps the folder.
//
// One export of a page at a time: a second export of the same page running at once
// could sweep the first one's generation. Used from one thread.
#pragma once

#include <string>

#include "formats/part_files.h"

namespace formats {

class PageFiles final {
 public:
  // Starts anew for the page at |page_path| (UTF-8); touches nothing yet.
  void Begin(const std::string& page_path);

  // Saves a file under |name| (or the first free suffixed name) in this export's
  // generation, made on the first call, and gives the page's reference to it:
  // relative, every path piece percent-encoded. False with the whole error text.
  bool Save(const std::string& name, const FileContent& write, std::string& href, std::u16string& error);

  // Before the page is published: syncs the generation and the folders above it.
  // Nothing to do when no file was saved.
  bool Seal(std::u16string& error);
  // After the page is published: removes the other generations and, when this export
  // saved no file, the folder if nothing else is in it. Failures are passed over
  // (the next export sweeps again).
  void Sweep();
  // After a failure: removes this export's generation. Failures are passed over.
  void Discard();

  // The folder beside the page, and this export's generation in it ("" until made).
  const std::string& folder() const { return folder_; }
  const std::string& generation() const { return generation_; }

 private:
  bool MakeGeneration(std::u16string& error);

  std::string page_folder_;   // where the page is
  std::string folder_;        // page_folder_/NAME_files
  std::string href_prefix_;   // "NAME_files/GEN/", percent-encoded
  std::string generation_;    // its number; empty while none is made
};

// |text| with every byte but the unreserved ASCII letters, digits and "-._~" as %XX,
// for a piece of a relative URL.
std::string PercentEncoded(std::string_view text);

}  // namespace formats
