// What a file's name says it holds, for the readers and writers that go by
// names: its extension, in lower case, asked in this one place.
#pragma once

#include <string>

namespace orin::media {

// From the last dot of the file name on, in lower case: ".mkv" for
// "a/Take.MKV" and for ".mkv"; empty when the name has no dot.
std::string lowerExtension(const std::string& path);

// Whether the name ends in .png, .jpg or .jpeg, in any letter case.
bool hasStillExtension(const std::string& path);

}  // namespace orin::media
