// The program's version text.
#include "platform/mvVersionInfo.h"

#include "mvVersion.h"

std::string getVersionText() {
    return std::string(MV_FILE_DESCRIPTION) + " v. " + MV_FILE_VERSION;
}
