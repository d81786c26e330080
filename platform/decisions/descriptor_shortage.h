// Whether the process is out of file descriptors. The libraries under a layer (the
// GL driver, fontconfig, the shared memory of a buffer) fail then without a word,
// or with one that does not name the cause; the layer names it for them in one line
// on standard error before the program reports its own failure.
#pragma once

namespace decisions {

// True when no descriptor can be opened now: the process's limit is reached.
bool OutOfDescriptors();

// "vorngl: <what> failed: out of file descriptors (the limit is N)" on standard
// error when OutOfDescriptors holds; nothing otherwise. True when it said so.
bool SayWhenOutOfDescriptors(const char* what);

}  // namespace decisions
