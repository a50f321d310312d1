// The program's version text, from the version the build stamps into mvVersion.h.
#pragma once

#include <string>

// The file description, " v. " and the four-part file version.
std::string getVersionText();
