// Linked into every test, fuzz and benchmark executable as an object file, so that, as in the
// program, every subsystem has registered its creators and render items before a test runs.
#include "app/mvSubsystems.h"

namespace {

const bool registered = (registerSubsystems(), true);

} // namespace
