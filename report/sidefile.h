// A file of the report that other requests may be writing at the same time (the history
// file, the chart image): each request writes its own copy under a unique hidden name in
// the same directory (".name.XXXXXX") and renames it over the fixed name when it is
// complete, so a reader of the fixed name sees one request's whole file, never a mix, and
// the fixed name ends up holding the last request's file.  The copy stays open for
// reading back: the request reads its own rows there, never the fixed name.  Used by the
// request steps (the history file) and the GIF writer.
#pragma once
#include <cstdio>
#include <string>

class SideFile {
  public:
    SideFile() = default;
    ~SideFile();
    SideFile(const SideFile &) = delete;
    SideFile &operator=(const SideFile &) = delete;

    // Creates the copy beside path, empty, open for writing and reading, with the mode a
    // plain fopen would give it.  A link at path is written through, as opening it would:
    // the file the link names is replaced and the link stays.  False when it cannot be
    // created (a directory the report may not write).
    bool create(const char *path);
    // The copy; nullptr before create or after it failed.
    std::FILE *file() const { return f_; }
    // Writes out what is buffered and puts the copy under the fixed name (exchanging the
    // two names and removing the old file, or a rename over it); the copy stays
    // open.  False when a write or the rename fails: the fixed name is then unchanged and
    // the copy is removed at the end.
    bool publish();

  private:
    std::FILE *f_ = nullptr;
    std::string tmp_, target_; // the copy's name, the fixed name (through links)
    bool published_ = false;
};
