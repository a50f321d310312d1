// The engine's error channel as the services below the module tree see it: the root installs
// where reports go (its "errorMsg" event); until then, and after it, they go nowhere.
#pragma once

#include <string>

using mvErrorReporter = void (*)(const std::string& text);

// Installs reporter; null removes it.
void setErrorReporter(mvErrorReporter reporter);
void reportEngineError(const std::string& text);
