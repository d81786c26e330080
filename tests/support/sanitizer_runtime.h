// What the sanitizers' runtime needs of its own, for the tests that take it from the
// program (tests/support/with_descriptor_limit): a pipe to probe memory before
// UndefinedBehaviorSanitizer reads an object's type, /proc for its reports. With
// fewer descriptors it reports objects it could not read as broken, and a test there
// would test it, not the program.
#pragma once

namespace vorntest {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// The fewest descriptors in all with which a sanitized program's runtime works.
constexpr int sanitizerRuntimeDescriptors = 6;

// Whether a sanitized program started with this many descriptors in all would meet
// the runtime's shortage before its own; three leaves even the loader none.
constexpr bool SanitizersRunOutFirst(int descriptors) {
    return sanitized && descriptors > 3 && descriptors < sanitizerRuntimeDescriptors;
}

}  // namespace vorntest
