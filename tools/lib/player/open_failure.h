// Why a movie did not open, in one line a user can act on. The plugin only
// returns null, so the reasons come from what the host saw (which files it
// could not open, which volume requests went unanswered, how far the movie
// file was read) and from reading the movie's records again.
#pragma once

#include <string>

#include "posix_host/volume_answers.h"

namespace flickwright::player {

// Called right after the failed open, before the host is used again.
// `volumes` are the answers of the run; a volume that has none is looked for
// as the run would (beside the movie when allowed), but no one is asked.
std::string DescribeOpenFailure(const std::string& movie, const posix_host::VolumeRequester& volumes);

// `text` as a shell takes it as one word: unchanged when it holds only
// characters no shell treats specially, else in single quotes.
std::string ShellQuoted(const std::string& text);

}  // namespace flickwright::player
