// What a configuration file the module wrote must look like, checked line by
// line the way Samba reads it. Shared by the reliability tests and the fuzz
// target, so it depends on nothing but the C++ library.
//
// Each check returns the faults it found, one short text each; an empty list
// means the file is whole.
#pragma once

#include <string>
#include <vector>

namespace zevo::reliability {

// /etc/samba/smbinfo.conf as the module saves it: the header "[global]"
// first, then only entry lines "    key=value", each on one line (no CR, no
// trailing backslash that would join the next line, no NUL).
std::vector<std::string> SmbInfoFaults(const std::string& text);

// The keys the module may write in a file it edits in place.
struct EditedFile {
  const char* section;            // where the keys belong ("" before any header)
  const char* const* keys;        // Samba spelling, ended by null
};
extern const EditedFile kSmbConfEdits;   // /etc/samba/smb.conf
extern const EditedFile kZevoInfoEdits;  // /etc/zevoinfo.conf

// `after` is `before` edited in place: every line that is not an entry of
// one of `edits.keys` is the same and in the same order; those entries stand
// in `edits.section`, each key at most once, each on one line.
std::vector<std::string> EditFaults(const std::string& before, const std::string& after,
                                    const EditedFile& edits);

// The entries of section `section`, in Samba's reading: key canonical (lower
// case, blanks removed), value trimmed, continued lines joined, the last
// occurrence of a key counting. "" for `section` is the part before any header.
std::vector<std::pair<std::string, std::string>> SectionEntries(const std::string& text,
                                                                const std::string& section);

// The section names in order of their headers, as Samba would read them.
std::vector<std::string> SectionNames(const std::string& text);

// The lines of `text`, without their line feeds; a last line without one
// counts too.
std::vector<std::string> Lines(const std::string& text);

// Samba's name comparison: letter case and blanks do not count.
std::string CanonicalName(const std::string& name);

}  // namespace zevo::reliability
